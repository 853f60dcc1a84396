#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vellumora::ui {

// The rows of a binding section, one per action, from the list of bindings a store
// publishes: a key, a gamepad button or a MIDI trigger with the action it runs.
class BindingRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList entries READ entries WRITE setEntries NOTIFY entriesChanged FINAL)
public:
    enum Role { ActionRole = Qt::UserRole + 1, DescriptionRole, BindingRole };

    using QAbstractListModel::QAbstractListModel;

    QVariantList entries() const;
    // Every list rebuilds every row, even an equal one: a rebuilt row ends a capture in
    // progress and lets the keyboard focus leave its field, as each new binding must.
    void setEntries(const QVariantList &entries);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void entriesChanged();

private:
    struct Row
    {
        QString action;
        QString description;
        QVariantMap binding;
    };
    std::vector<Row> m_rows;
};

} // namespace vellumora::ui
