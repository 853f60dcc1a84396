/*
 * Exposes a list of binding maps to QML views as a flat list model. Writing the list replaces the
 * rows inside a model reset, and the reads answer from those rows: the list property from the
 * stored maps, a delegate's roles from the fields of its row.
 */
#include "input/binding_row_model.h"

namespace vellumora::ui {

QVariantList BindingRowModel::entries() const
{
    QVariantList list;
    list.reserve(qsizetype(m_rows.size()));
    for (const Row &row : m_rows)
        list.append(row.binding);
    return list;
}

void BindingRowModel::setEntries(const QVariantList &entries)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(std::size_t(entries.size()));
    for (const QVariant &entry : entries) {
        QVariantMap binding = entry.toMap();
        // The initializers in braces run left to right, so both texts are read before the map is
        // moved into the row.
        m_rows.push_back({binding.value(QStringLiteral("action")).toString(), binding.value(QStringLiteral("description")).toString(),
                          std::move(binding)});
    }
    endResetModel();
    emit entriesChanged();
}

int BindingRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BindingRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[std::size_t(index.row())];
    switch (role) {
    case ActionRole:
        return row.action;
    case DescriptionRole:
        return row.description;
    case BindingRole:
        return row.binding;
    default:
        return {};
    }
}

QHash<int, QByteArray> BindingRowModel::roleNames() const
{
    return {{ActionRole, "action"}, {DescriptionRole, "description"}, {BindingRole, "binding"}};
}

} // namespace vellumora::ui
