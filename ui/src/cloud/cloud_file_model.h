#pragma once

#include "cloud/cloud_service.h"

#include <QAbstractListModel>
#include <QList>

namespace vellumora::ui {

// The folder the explorer shows, one row per entry in the provider's order. Another folder
// replaces the rows at once; the same folder listed again keeps the rows of the entries it
// still holds, so that after an upload or a deletion only the rows that changed are redone.
class CloudFileModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        FileIdRole = Qt::UserRole + 1,
        NameRole,
        PathRole,
        SizeRole, // bytes, as a double
        ModifiedRole, // invalid when the provider gave none
        IsFolderRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<CloudFile> &files() const { return m_files; }
    // `sameFolder`: the listing is the shown folder's again.
    void setFiles(QList<CloudFile> files, bool sameFolder);

private:
    // Only when the kept entries are still in their order; false leaves the rows untouched.
    bool merge(const QList<CloudFile> &files);

    QList<CloudFile> m_files;
};

} // namespace vellumora::ui
