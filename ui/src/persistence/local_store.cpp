/*
 * Keeps key and text pairs in one SQLite table, reached through a named Qt connection that the
 * methods look up again by name. The constructor opens the file and prepares the table; until both
 * have succeeded m_open is false, and the item methods return their failure or empty result
 * without touching the database. Each change is a single statement with no explicit transaction,
 * so SQLite commits it by itself.
 */
#include "persistence/local_store.h"

#include "persistence/private_files.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace vellumora::ui {
namespace {
bool exec(QSqlQuery &query, const char *what)
{
    if (query.exec())
        return true;
    qWarning().noquote() << "Local storage" << what << "failed:" << query.lastError().text();
    return false;
}
} // namespace

// The random part gives each store a connection of its own; Qt replaces an existing connection
// when the same name is added again.
LocalStore::LocalStore(const QString &filePath)
    : m_connectionName(QStringLiteral("local-store-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // Comes before SQLite opens the path, so that a new database file already exists with the
    // owner-only mode. A failure is logged and opening goes on.
    if (!makePrivateFile(filePath))
        qWarning().noquote() << "Local storage cannot be made private:" << filePath;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(filePath);
    if (!db.open()) {
        qWarning().noquote() << "Local storage cannot be opened:" << db.lastError().text();
        return;
    }
    QSqlQuery query(db);
    // The chain stops at the first statement that fails, so the query still holds that statement's
    // error for the log line below.
    m_open = query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && query.exec(QStringLiteral("PRAGMA synchronous=FULL"))
             && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS local_storage (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
    if (!m_open)
        qWarning().noquote() << "Local storage cannot be prepared:" << query.lastError().text();
}

LocalStore::~LocalStore()
{
    {
        // The handle lives in its own block because removeDatabase() expects no QSqlDatabase for
        // that connection to be left. Passing false keeps the lookup from opening the database.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::optional<QString> LocalStore::getItem(const QString &key) const
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("SELECT value FROM local_storage WHERE key = ?"));
    query.addBindValue(key);
    if (!exec(query, "read") || !query.next())
        return std::nullopt;
    return query.value(0).toString();
}

bool LocalStore::setItem(const QString &key, const QString &value)
{
    if (!m_open)
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // The upsert changes the row in place and keeps its rowid, so overwriting a key does not move
    // it in keys().
    query.prepare(QStringLiteral("INSERT INTO local_storage (key, value) VALUES (?, ?) "
                                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
    query.addBindValue(key);
    // A null QString would bind as SQL NULL; an empty text is still a value.
    query.addBindValue(value.isNull() ? QStringLiteral("") : value);
    return exec(query, "write");
}

bool LocalStore::removeItem(const QString &key)
{
    if (!m_open)
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("DELETE FROM local_storage WHERE key = ?"));
    query.addBindValue(key);
    // Removing a key that has no row also returns true: only a failing statement counts as
    // failure.
    return exec(query, "remove");
}

bool LocalStore::clear()
{
    if (!m_open)
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("DELETE FROM local_storage"));
    return exec(query, "clear");
}

QStringList LocalStore::keys() const
{
    QStringList result;
    if (!m_open)
        return result;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("SELECT key FROM local_storage ORDER BY rowid"));
    if (!exec(query, "list"))
        return result;
    while (query.next())
        result.append(query.value(0).toString());
    return result;
}

} // namespace vellumora::ui
