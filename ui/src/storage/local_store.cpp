/*
 * Keeps key/text pairs in one SQLite table and recovers from a damaged file when opening. The
 * constructor tries open(); a damaged file is renamed by setAside() and open() runs once more on
 * the free path. The other methods look the connection up by its name and depend on m_open, which
 * turns true only after open() has passed its checks. A second table, write_order, holds the
 * numbers that readVersioned() and writeVersioned() pair with values.
 */
#include "storage/local_store.h"
#include "core/log_categories.h"

#include "storage/private_files.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace vellumora::ui {
namespace {
// SQLite's codes for a file that is not, or no longer, a sound database.
constexpr auto kCorrupt = "11";
constexpr auto kNotADatabase = "26";

bool isDamage(const QSqlError &error)
{
    return error.nativeErrorCode() == QLatin1String(kCorrupt) || error.nativeErrorCode() == QLatin1String(kNotADatabase);
}
} // namespace

// The random connection name keeps stores apart in Qt's process-wide list of connections, where
// adding a name twice replaces the first one.
LocalStore::LocalStore(const QString &filePath, const QString &table, const QString &label)
      : m_path(filePath), m_table(table), m_label(label),
        m_connectionName(QStringLiteral("local-store-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QString why;
    switch (open(&why)) {
    case Opening::Ready:
        return;
    case Opening::Unavailable:
        qCWarning(lcStorage).noquote() << m_label << "cannot be opened:" << why;
        return;
    case Opening::Damaged:
        break;
    }
    // If the file cannot be moved, the store stays closed: reads then answer nullopt and writes
    // false.
    if (!setAside(why))
        return;
    QString again;
    if (open(&again) != Opening::Ready)
        qCWarning(lcStorage).noquote() << m_label << "cannot be opened:" << again;
}

LocalStore::~LocalStore()
{
    close();
}

void LocalStore::close()
{
    {
        // This handle must be gone before removeDatabase(), which otherwise warns that the
        // connection is still in use; hence the inner scope. The false keeps the lookup from
        // opening the database.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_open = false;
}

LocalStore::Opening LocalStore::open(QString *why)
{
    // An earlier attempt can return with its connection still registered, so each attempt starts
    // by dropping it.
    close();
    const QFileInfo info(m_path);
    if (info.exists() && !info.isFile()) {
        *why = QStringLiteral("it is not a file");
        return Opening::Damaged;
    }
    // Has to come before db.open(), which would create a new file with the process's default
    // rights. A failure is logged and opening goes on.
    if (!makePrivateFile(m_path))
        qCWarning(lcStorage).noquote() << m_label << "cannot be made private:" << m_path;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_path);
    if (!db.open()) {
        *why = db.lastError().text();
        // Only the two damage codes lead to the file being moved. Other errors, such as missing
        // rights or a lock, leave it in place.
        return isDamage(db.lastError()) ? Opening::Damaged : Opening::Unavailable;
    }
    QSqlQuery query(db);
    const auto failed = [&] {
        *why = query.lastError().text();
        return isDamage(query.lastError()) ? Opening::Damaged : Opening::Unavailable;
    };
    // A damaged file often opens fine and fails at its first real read.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next())
        return failed();
    // quick_check answers with the single row "ok" for a sound file and with descriptions of
    // problems otherwise.
    if (query.value(0).toString() != QLatin1String("ok")) {
        *why = QStringLiteral("integrity check failed");
        return Opening::Damaged;
    }
    // A store that cannot be written (read-only) is still read.
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // In WAL mode FULL syncs the log at each commit, so a committed write survives a power cut;
    // NORMAL could lose the latest ones.
    query.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    // Does nothing when a table of that name exists, whatever its columns, so it also succeeds on
    // a read-only store; the SELECT below checks the columns without fetching a row.
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT PRIMARY KEY, value TEXT NOT NULL)").arg(m_table)))
        return failed();
    // A table of that name made by something else is no store of ours.
    if (!query.exec(QStringLiteral("SELECT key, value FROM %1 LIMIT 0").arg(m_table))) {
        *why = QStringLiteral("unexpected table layout: ") + query.lastError().text();
        return Opening::Damaged;
    }
    // The result is ignored so that a read-only store lacking this table still opens;
    // readVersioned() then reports 0 for its keys.
    query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS write_order (key TEXT PRIMARY KEY, sequence INTEGER NOT NULL)"));
    m_open = true;
    return Opening::Ready;
}

bool LocalStore::setAside(const QString &reason)
{
    // SQLite must let go of the file before it is renamed.
    close();
    m_setAsidePath = m_path + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    bool moved = QFile::rename(m_path, m_setAsidePath);
    // The -wal file can hold committed data not yet in the main file, so it goes along under the
    // matching name. Left behind, it would sit beside the fresh database that takes over the path.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString companion = m_path + QLatin1String(suffix);
        if (moved && QFile::exists(companion))
            moved = QFile::rename(companion, m_setAsidePath + QLatin1String(suffix));
    }
    if (!moved) {
        qCWarning(lcStorage).noquote() << m_label + " was unusable (" + reason + ") and could not be set aside:" << m_path;
        m_setAsidePath.clear();
        return false;
    }
    qCWarning(lcStorage).noquote() << m_label + " was unusable (" + reason + "): kept as" << m_setAsidePath
                                   << "and replaced by a fresh one";
    return true;
}

namespace {
bool exec(QSqlQuery &query, const QString &label, const char *what)
{
    if (query.exec())
        return true;
    qCWarning(lcStorage).noquote() << label << what << "failed:" << query.lastError().text();
    return false;
}
} // namespace

// Nullopt stands for an absent key, a closed store and a failed read alike; readVersioned() tells
// them apart.
std::optional<QString> LocalStore::getItem(const QString &key) const
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(m_table));
    query.addBindValue(key);
    if (!exec(query, m_label, "read") || !query.next())
        return std::nullopt;
    return query.value(0).toString();
}

bool LocalStore::setItem(const QString &key, const QString &value)
{
    if (!m_open)
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // The upsert changes the row in place and keeps its rowid, so overwriting a key does not move
    // it in the order readKeys() gives.
    query.prepare(
        QStringLiteral("INSERT INTO %1 (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value").arg(m_table));
    query.addBindValue(key);
    // A null QString would bind as SQL NULL; an empty text is still a value.
    query.addBindValue(value.isNull() ? QStringLiteral("") : value);
    return exec(query, m_label, "write");
}

// Removing an absent key also answers true, since a DELETE that matches no row succeeds.
bool LocalStore::removeItem(const QString &key)
{
    if (!m_open)
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE key = ?").arg(m_table));
    query.addBindValue(key);
    return exec(query, m_label, "remove");
}

bool LocalStore::clear()
{
    if (!m_open)
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // The numbers in write_order stay, as they do after a versioned removal.
    query.prepare(QStringLiteral("DELETE FROM %1").arg(m_table));
    return exec(query, m_label, "clear");
}

QStringList LocalStore::keys() const
{
    QString error;
    const std::optional<QStringList> listed = readKeys(&error);
    // A closed store gives an empty list without another log line, as the constructor has already
    // reported it.
    if (!listed && m_open)
        qCWarning(lcStorage).noquote() << m_label << "list failed:" << error;
    return listed.value_or(QStringList());
}

std::optional<QStringList> LocalStore::readKeys(QString *error) const
{
    if (!m_open) {
        *error = QStringLiteral("the database is not open");
        return std::nullopt;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // Rowid order is the order of first insertion; a key removed and set again moves to the end.
    if (!query.exec(QStringLiteral("SELECT key FROM %1 ORDER BY rowid").arg(m_table))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    QStringList result;
    while (query.next())
        result.append(query.value(0).toString());
    return result;
}

// Failures go to the caller through error and are not logged here. After writeVersioned() removed
// a key with number 7, the answer is an absent value with sequence 7, not nullopt.
std::optional<LocalStore::Versioned> LocalStore::readVersioned(const QString &key, QString *error) const
{
    if (!m_open) {
        *error = QStringLiteral("the database is not open");
        return std::nullopt;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(m_table));
    query.addBindValue(key);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    Versioned read;
    if (query.next())
        read.value = query.value(0).toString();
    // Numbers are missing from stores written before they were kept: those count as 0.
    QSqlQuery order(QSqlDatabase::database(m_connectionName, false));
    order.prepare(QStringLiteral("SELECT sequence FROM write_order WHERE key = ?"));
    order.addBindValue(key);
    if (order.exec() && order.next())
        read.sequence = order.value(0).toLongLong();
    return read;
}

// The number is stored as given, without comparing it to the one already there; deciding which
// write is newer is up to the caller.
bool LocalStore::writeVersioned(const QString &key, const std::optional<QString> &value, qint64 sequence, QString *error)
{
    if (!m_open) {
        *error = QStringLiteral("the database is not open");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    if (value) {
        query.prepare(
            QStringLiteral("INSERT INTO %1 (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value").arg(m_table));
        query.addBindValue(key);
        // The value column is NOT NULL, so a null QString is stored as empty text. Only nullopt
        // removes the key.
        query.addBindValue(value->isNull() ? QStringLiteral("") : *value);
    } else {
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE key = ?").arg(m_table));
        query.addBindValue(key);
    }
    bool written = query.exec();
    if (written) {
        // Runs after a removal too, so that a deletion can be told from a key that was never
        // written.
        query.prepare(QStringLiteral("INSERT INTO write_order (key, sequence) VALUES (?, ?) "
                                     "ON CONFLICT(key) DO UPDATE SET sequence = excluded.sequence"));
        query.addBindValue(key);
        query.addBindValue(sequence);
        written = query.exec();
    }
    // Whichever of the two statements failed, the rollback undoes both, so a value never lands
    // without its number. The error text is taken before the rollback.
    if (!written) {
        *error = query.lastError().text();
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

} // namespace vellumora::ui
