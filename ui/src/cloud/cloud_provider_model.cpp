/*
 * Holds the provider rows and tells views as narrowly as possible what an update changed. roleOf()
 * supplies the values for data(), for record() and for the comparison in update(), so all three
 * agree. update() resets the model when the ids differ, and otherwise replaces changed rows in
 * place.
 */
#include "cloud/cloud_provider_model.h"

#include <algorithm>

namespace vellumora::ui {
namespace {
QVariant roleOf(const CloudProviderRow &row, int role)
{
    switch (role) {
    case CloudProviderModel::ProviderIdRole:
        return row.id;
    case CloudProviderModel::NameRole:
        return row.name;
    case CloudProviderModel::IconNameRole:
        return row.iconName;
    case CloudProviderModel::OfferedRole:
        return row.offered;
    case CloudProviderModel::ConnectedRole:
        return row.connected;
    case CloudProviderModel::ActiveRole:
        return row.active;
    case CloudProviderModel::ConnectingRole:
        return row.connecting;
    case CloudProviderModel::RevokingRole:
        return row.revoking;
    case CloudProviderModel::AccountNameRole:
        return row.accountName;
    case CloudProviderModel::AccountEmailRole:
        return row.accountEmail;
    default:
        return {};
    }
}

// Order and length count as well as the ids, so a reordered list is a different one. This is what
// lets update() compare rows by index.
bool sameProviders(const QList<CloudProviderRow> &a, const QList<CloudProviderRow> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CloudProviderRow &x, const CloudProviderRow &y) { return x.id == y.id; });
}
} // namespace

int CloudProviderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CloudProviderModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return roleOf(m_rows.at(index.row()), role);
}

QHash<int, QByteArray> CloudProviderModel::roleNames() const
{
    return {{ProviderIdRole, "providerId"},    {NameRole, "name"},           {IconNameRole, "iconName"},
            {OfferedRole, "offered"},          {ConnectedRole, "connected"}, {ActiveRole, "active"},
            {ConnectingRole, "connecting"},    {RevokingRole, "revoking"},   {AccountNameRole, "accountName"},
            {AccountEmailRole, "accountEmail"}};
}

// Keys are the names from roleNames(), so a role missing there is missing from the map. Unlike
// data(), this does not check the row: it must be in range.
QVariantMap CloudProviderModel::record(int row) const
{
    QVariantMap values;
    const QHash<int, QByteArray> roles = roleNames();
    for (auto role = roles.begin(); role != roles.end(); ++role)
        values.insert(QString::fromLatin1(role.value()), roleOf(m_rows.at(row), role.key()));
    return values;
}

void CloudProviderModel::update(QList<CloudProviderRow> rows)
{
    // The services are fixed for the store's life: only its first update changes the rows.
    if (!sameProviders(m_rows, rows)) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // QHash gives its keys in no fixed order; sorting makes the reported role lists follow the
    // enum.
    QList<int> roles = roleNames().keys();
    std::sort(roles.begin(), roles.end());
    for (int row = 0; row < rows.size(); ++row) {
        // This compares every field, while the loop below compares roles. Each field now has a
        // role, so `changed` is not empty here; a field added without one could yield an empty
        // list, which views take as every role changed.
        if (rows[row] == m_rows[row])
            continue;
        QList<int> changed;
        for (int role : roles) {
            if (roleOf(rows[row], role) != roleOf(m_rows[row], role))
                changed << role;
        }
        // The new row is moved only after the comparison has read it, and stored before the
        // signal, since views answer dataChanged by reading data(). A sign-in that just started
        // reports ConnectingRole alone.
        m_rows[row] = std::move(rows[row]);
        emit dataChanged(index(row), index(row), changed);
    }
}

} // namespace vellumora::ui
