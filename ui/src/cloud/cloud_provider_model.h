#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace vellumora::ui {

// One provider as its card shows it.
struct CloudProviderRow
{
    QString id;
    QString name;
    QString iconName;
    bool offered = false; // the backend accepts sign-ins for it
    bool connected = false;
    bool active = false;
    bool connecting = false;
    bool revoking = false;
    QString accountName;
    QString accountEmail;

    bool operator==(const CloudProviderRow &) const = default;
};

// The providers in display order, every one the program knows; views leave out those not
// offered. Rows keep their place: an update reports each changed row with the roles that
// changed, so the cards of the others are left alone.
class CloudProviderModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        ProviderIdRole = Qt::UserRole + 1,
        NameRole,
        IconNameRole,
        OfferedRole,
        ConnectedRole,
        ActiveRole,
        ConnectingRole,
        RevokingRole,
        AccountNameRole,
        AccountEmailRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<CloudProviderRow> &rows() const { return m_rows; }
    // A row as a map of its role names to its values.
    QVariantMap record(int row) const;
    void update(QList<CloudProviderRow> rows);

private:
    QList<CloudProviderRow> m_rows;
};

} // namespace vellumora::ui
