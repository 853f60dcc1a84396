/*
 * Turns the folder listings handed to setFiles() into rows that views read through data(), and
 * works out the smallest set of row signals when the same folder is listed again. roleOf() is the
 * one mapping from entry to role value, so data() and the comparison in changedRoles() agree on
 * what a view sees. merge() either refuses before touching a row, leaving setFiles() to reset the
 * model, or removes, updates and inserts until m_files follows the new listing.
 */
#include "cloud/cloud_file_model.h"

#include <QSet>

namespace vellumora::ui {
namespace {
QVariant roleOf(const CloudFile &file, int role)
{
    switch (role) {
    case CloudFileModel::FileIdRole:
        return file.id;
    case CloudFileModel::NameRole:
        return file.name;
    case CloudFileModel::PathRole:
        return file.path;
    case CloudFileModel::SizeRole:
        return double(file.size);
    case CloudFileModel::ModifiedRole:
        return file.modified;
    case CloudFileModel::IsFolderRole:
        return file.isFolder;
    default:
        return {};
    }
}

// Walks the role numbers from FileIdRole to IsFolderRole, so the enum must stay contiguous with
// these two at its ends; a role added after IsFolderRole would go unnoticed here.
QList<int> changedRoles(const CloudFile &was, const CloudFile &now)
{
    QList<int> roles;
    for (int role = CloudFileModel::FileIdRole; role <= CloudFileModel::IsFolderRole; ++role) {
        if (roleOf(was, role) != roleOf(now, role))
            roles << role;
    }
    return roles;
}
} // namespace

int CloudFileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

QVariant CloudFileModel::data(const QModelIndex &index, int role) const
{
    // The check comes first because QList::at() requires an index in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return roleOf(m_files.at(index.row()), role);
}

QHash<int, QByteArray> CloudFileModel::roleNames() const
{
    return {{FileIdRole, "fileId"}, {NameRole, "name"},         {PathRole, "path"},
            {SizeRole, "size"},     {ModifiedRole, "modified"}, {IsFolderRole, "isFolder"}};
}

void CloudFileModel::setFiles(QList<CloudFile> files, bool sameFolder)
{
    if (sameFolder && merge(files))
        return;
    beginResetModel();
    m_files = std::move(files);
    endResetModel();
}

bool CloudFileModel::merge(const QList<CloudFile> &files)
{
    QSet<QString> listed;
    listed.reserve(files.size());
    for (const CloudFile &file : files)
        listed.insert(file.id);
    if (listed.size() != files.size())
        return false; // ids that repeat cannot tell rows apart
    // The kept entries must come in the same order; a reordered folder is shown afresh.
    qsizetype kept = 0;
    // Both lists are walked once, `kept` moving only forward. With A B C shown and A X C listed, A
    // matches at 0, B is skipped as unlisted and C matches at 2; with C A listed, A matches at 1
    // and C finds nothing after it, so the merge is refused.
    for (const CloudFile &file : m_files) {
        if (!listed.contains(file.id))
            continue;
        while (kept < files.size() && files[kept].id != file.id)
            ++kept;
        if (kept == files.size())
            return false;
        ++kept;
    }

    // Runs from the bottom so that a removal does not shift the rows still to be looked at.
    // Neighbouring unlisted rows are gathered into one removal.
    for (int row = int(m_files.size()) - 1; row >= 0; --row) {
        if (listed.contains(m_files[row].id))
            continue;
        int first = row;
        while (first > 0 && !listed.contains(m_files[first - 1].id))
            --first;
        beginRemoveRows({}, first, row);
        m_files.remove(first, row - first + 1);
        endRemoveRows();
        row = first;
    }
    QSet<QString> shown;
    for (const CloudFile &file : m_files)
        shown.insert(file.id);
    // Rows before `row` already match the listing, so an entry that was shown stands at the same
    // index in both lists. Inserting X at 1 into A C, for instance, puts C at 2 before the loop
    // gets there.
    for (int row = 0; row < files.size(); ++row) {
        if (shown.contains(files[row].id)) {
            const QList<int> roles = changedRoles(m_files[row], files[row]);
            // An empty role list in dataChanged would tell views that every role may have changed.
            if (!roles.isEmpty()) {
                m_files[row] = files[row];
                emit dataChanged(index(row), index(row), roles);
            }
            continue;
        }
        int last = row;
        while (last + 1 < files.size() && !shown.contains(files[last + 1].id))
            ++last;
        beginInsertRows({}, row, last);
        for (int added = row; added <= last; ++added)
            m_files.insert(added, files[added]);
        endInsertRows();
        row = last;
    }
    return true;
}

} // namespace vellumora::ui
