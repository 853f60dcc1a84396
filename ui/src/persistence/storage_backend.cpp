/*
 * Keeps each value as JSON text in a primary SQLite database and in a mirror store, sealing the
 * token keys before either is written. Reads ask the primary first and turn to the mirror when it
 * gives no usable value; changes go to both, and a failure in one does not hold back the other.
 * The constructor opens the primary, moves an existing file it cannot use out of the way and tries
 * once more. If that fails too, m_primaryOpen stays false and the mirror serves alone.
 */
#include "persistence/storage_backend.h"

#include "json/ordered_json.h"
#include "persistence/local_store.h"
#include "persistence/private_files.h"
#include "secrets/secret_box.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace vellumora::ui {
namespace {
QString lastError(const QSqlQuery &query)
{
    return query.lastError().text();
}
} // namespace

const QStringList &StorageBackend::keyTable()
{
    static const QStringList keys = {
        QStringLiteral("vellumora:content"),
        QStringLiteral("vellumora:scrollPosition"),
        QStringLiteral("vellumora:dropbox_token"),
        QStringLiteral("vellumora:dropbox_refresh_token"),
        QStringLiteral("vellumora:googledrive_token"),
        QStringLiteral("vellumora:googledrive_refresh_token"),
    };
    return keys;
}

// The order of keyTable() decides what is sealed: indexes 0 and 1, content and scroll position,
// stay plain, and everything from index 2 on is sealed. A key added at the end is therefore
// sealed, and one added before the tokens would shift the cut.
const QStringList &StorageBackend::sealedKeys()
{
    static const QStringList keys = keyTable().mid(2);
    return keys;
}

StorageBackend::StorageBackend(const QString &dataDirectory, const SecretBox *secrets)
    : m_primaryPath(QDir(dataDirectory).filePath(primaryFileName())),
      m_connection(QStringLiteral("primary-store-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_mirror(std::make_unique<LocalStore>(QDir(dataDirectory).filePath(mirrorFileName()))), m_secrets(secrets)
{
    const QString problem = openPrimary();
    if (problem.isEmpty())
        return;
    // With no file at the path there is nothing to set aside, and a second attempt would meet the
    // same obstacle.
    if (!QFile::exists(m_primaryPath)) {
        qWarning().noquote() << "Storage open error:" << problem << "- values are kept in the mirror only";
        return;
    }
    setAsideDamagedPrimary(problem);
    const QString again = openPrimary();
    if (!again.isEmpty())
        qWarning().noquote() << "Storage open error:" << again << "- values are kept in the mirror only";
}

StorageBackend::~StorageBackend()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString StorageBackend::openPrimary()
{
    QSqlDatabase::removeDatabase(m_connection);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!makePrivateFile(m_primaryPath))
        qWarning().noquote() << "Storage cannot be made private:" << m_primaryPath;
    db.setDatabaseName(m_primaryPath);
    // Stays false through each early return below and turns true only after the last check has
    // passed.
    m_primaryOpen = false;
    if (!db.open())
        return db.lastError().text();
    QSqlQuery query(db);
    // A damaged file often opens fine and fails at its first real read.
    const bool usable = query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && query.exec(QStringLiteral("PRAGMA synchronous=FULL"))
                        && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS vellumora_data (key TEXT PRIMARY KEY, value TEXT NOT NULL)"))
                        && query.exec(QStringLiteral("PRAGMA quick_check")) && query.next()
                        && query.value(0).toString() == QLatin1String("ok");
    if (!usable) {
        // Damage found by quick_check arrives as a result row other than "ok", not as a query
        // error, so lastError() can be invalid here. The fixed text then keeps the reason from
        // being empty, which the constructor would take for success.
        const QString why = query.lastError().isValid() ? lastError(query) : QStringLiteral("integrity check failed");
        db.close();
        return why;
    }
    m_primaryOpen = true;
    return {};
}

void StorageBackend::setAsideDamagedPrimary(const QString &reason)
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    // The connection is closed and removed before the files are renamed, so that SQLite no longer
    // holds them open under the old name.
    QSqlDatabase::removeDatabase(m_connection);
    // The time down to the millisecond keeps the name apart from earlier copies; QFile::rename()
    // does not overwrite an existing file.
    const QString aside = m_primaryPath + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    bool moved = QFile::rename(m_primaryPath, aside);
    // Committed data may still sit in the write-ahead log, so the companions take the same new
    // name with their suffix at the end, where SQLite looks for them.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString companion = m_primaryPath + QLatin1String(suffix);
        // The rename stands before "&& moved" so that it is tried even when an earlier one has
        // failed.
        if (QFile::exists(companion))
            moved = QFile::rename(companion, aside + QLatin1String(suffix)) && moved;
    }
    if (moved)
        qWarning().noquote() << "Storage database was unusable (" + reason + "): kept as" << aside
                             << "and replaced by a fresh one; values are read from the mirror";
    else
        qWarning().noquote() << "Storage database was unusable (" + reason + ") and could not be set aside; values are read from the mirror";
}

// Returns the text to store, or nullopt when the value must not be stored at all. The whole JSON
// text is sealed, quotes included, and the result is wrapped as a JSON string, so a token "abc"
// becomes a string holding the sealed form of "abc" with its quotes. A null passes through
// unsealed and needs no secret box.
std::optional<QByteArray> StorageBackend::sealForStorage(const QString &key, const QByteArray &json) const
{
    if (!sealedKeys().contains(key) || json == "null")
        return json;
    if (!m_secrets)
        return std::nullopt;
    const QString sealed = m_secrets->seal(QString::fromUtf8(json), key);
    if (sealed.isEmpty())
        return std::nullopt;
    return JsonNode::string(sealed).toJson();
}

// Undoes sealForStorage(). Under a sealed key, anything but null has to be a JSON string in sealed
// form; a token found in the clear, a missing secret box or a failed unseal all give nullopt,
// which get() treats as no value in that store.
std::optional<QByteArray> StorageBackend::unsealFromStorage(const QString &key, const QByteArray &stored) const
{
    if (!sealedKeys().contains(key) || stored == "null")
        return stored;
    const std::optional<JsonNode> node = JsonNode::parse(stored);
    if (!m_secrets || !node || !node->isString() || !SecretBox::isSealed(node->toString()))
        return std::nullopt;
    const std::optional<QString> plain = m_secrets->unseal(node->toString(), key);
    if (!plain)
        return std::nullopt;
    return plain->toUtf8();
}

// A nullopt has two meanings that only error tells apart: it is filled when the read failed and
// left untouched when the key simply has no row.
std::optional<QByteArray> StorageBackend::readPrimary(const QString &key, QString *error)
{
    if (!m_primaryOpen) {
        *error = QStringLiteral("the database is not open");
        return std::nullopt;
    }
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT value FROM vellumora_data WHERE key = ?"));
    query.addBindValue(key);
    if (!query.exec()) {
        *error = lastError(query);
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString().toUtf8();
}

std::optional<QByteArray> StorageBackend::get(const QString &key)
{
    QString error;
    if (std::optional<QByteArray> stored = readPrimary(key, &error)) {
        std::optional<QByteArray> value = unsealFromStorage(key, *stored);
        // A null or a value that cannot be unsealed does not end the search: control falls through
        // to the mirror without a log line.
        if (value && *value != "null")
            return value;
    } else if (!error.isEmpty()) {
        qWarning().noquote() << "Storage get error:" << error;
    }
    const std::optional<QString> mirrored = m_mirror->getItem(key);
    if (!mirrored)
        return std::nullopt;
    const QByteArray text = mirrored->toUtf8();
    // Mirror text that does not parse as JSON counts as no value.
    if (!JsonNode::parse(text))
        return std::nullopt;
    std::optional<QByteArray> value = unsealFromStorage(key, text);
    if (!value || *value == "null")
        return std::nullopt;
    return value;
}

void StorageBackend::set(const QString &key, const QByteArray &json)
{
    // Sealing comes before both writes, so a token that cannot be sealed leaves the two stores as
    // they were, earlier value included.
    const std::optional<QByteArray> stored = sealForStorage(key, json);
    if (!stored) {
        qWarning().noquote() << "Storage set error: no key to seal" << key << "- the value is not stored";
        return;
    }
    if (!m_primaryOpen) {
        qWarning().noquote() << "Storage set error: the database is not open";
    } else {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        query.prepare(QStringLiteral("INSERT INTO vellumora_data (key, value) VALUES (?, ?) "
                                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
        query.addBindValue(key);
        query.addBindValue(QString::fromUtf8(*stored));
        if (!query.exec())
            qWarning().noquote() << "Storage set error:" << lastError(query);
    }
    // Runs whatever happened above, so the mirror has the value even when the primary could not
    // take it. Both stores receive the same text, sealed where the key asks for it.
    if (!m_mirror->setItem(key, QString::fromUtf8(*stored)))
        qWarning().noquote() << "LocalStorage set error:" << key;
}

void StorageBackend::remove(const QString &key)
{
    if (!m_primaryOpen) {
        qWarning().noquote() << "Storage remove error: the database is not open";
    } else {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        query.prepare(QStringLiteral("DELETE FROM vellumora_data WHERE key = ?"));
        query.addBindValue(key);
        if (!query.exec())
            qWarning().noquote() << "Storage remove error:" << lastError(query);
    }
    // The mirror has to lose the key too: get() falls back to it, so a copy left here would bring
    // the value back.
    if (!m_mirror->removeItem(key))
        qWarning().noquote() << "LocalStorage remove error:" << key;
}

void StorageBackend::clear()
{
    if (!m_primaryOpen) {
        qWarning().noquote() << "Storage clear error: the database is not open";
    } else {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        if (!query.exec(QStringLiteral("DELETE FROM vellumora_data")))
            qWarning().noquote() << "Storage clear error:" << lastError(query);
    }
    // The primary loses its whole table, while the mirror loses only the preferences and the keys
    // of keyTable(); its other rows stay.
    bool mirrorCleared = m_mirror->removeItem(QString::fromLatin1(kPreferencesKey));
    // removeItem() stands before the && so that one failure does not skip the remaining keys.
    for (const QString &key : keyTable())
        mirrorCleared = m_mirror->removeItem(key) && mirrorCleared;
    if (!mirrorCleared)
        qWarning().noquote() << "LocalStorage clear error: some keys could not be removed";
}

QStringList StorageBackend::keys()
{
    // When the query runs, its result is final, even if empty; the mirror is asked only when the
    // primary is closed or the query fails.
    if (m_primaryOpen) {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        if (query.exec(QStringLiteral("SELECT key FROM vellumora_data ORDER BY rowid"))) {
            QStringList result;
            while (query.next())
                result.append(query.value(0).toString());
            return result;
        }
        qWarning().noquote() << "Storage keys error:" << lastError(query);
    } else {
        qWarning().noquote() << "Storage keys error: the database is not open";
    }
    // This fallback lists only names from keyTable(), so the preferences key is left out even when
    // the mirror holds it.
    QStringList result;
    for (const QString &key : m_mirror->keys()) {
        if (keyTable().contains(key))
            result.append(key);
    }
    return result;
}

} // namespace vellumora::ui
