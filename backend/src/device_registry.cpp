/*
 * Keeps issued device certificates in one SQLite table keyed by serial. open() prepares the file
 * and the schema before a registry object exists, so record() and knowsSerial() can count on the
 * table. Both share one connection and take the same mutex for their whole run. The connection
 * belongs to the object and is closed with it.
 */
#include "device_registry.h"

#include <sqlite3.h>

#include <sys/stat.h>

namespace vellumora::backend {
namespace {
// Finalizes its statement on every way out of a scope. A null handle, left by a failed prepare, is
// a harmless no-op for sqlite3_finalize.
struct Statement
{
    sqlite3_stmt *handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};
} // namespace

std::unique_ptr<DeviceRegistry> DeviceRegistry::open(const std::string &path, std::string *error)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        *error = "cannot open the device database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite usually hands back a connection even when opening fails, and it must still be
        // closed; closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    ::chmod(path.c_str(), 0600);
    // Waits up to 5 seconds for a lock held by another connection before reporting busy.
    sqlite3_busy_timeout(db, 5000);
    char *message = nullptr;
    const char *schema = "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE IF NOT EXISTS devices (serial TEXT PRIMARY KEY, device_id TEXT NOT NULL,"
                         " platform TEXT NOT NULL, device_model TEXT NOT NULL, os_version TEXT NOT NULL,"
                         " issued_at TEXT NOT NULL, expires_at TEXT NOT NULL);"
                         "CREATE INDEX IF NOT EXISTS devices_by_id ON devices (device_id);";
    if (sqlite3_exec(db, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        *error = "cannot prepare the device database " + path + ": " + (message ? message : "unknown error");
        // The message was allocated by SQLite and has to go back through sqlite3_free.
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<DeviceRegistry>(new DeviceRegistry(db));
}

DeviceRegistry::DeviceRegistry(sqlite3 *db) : m_db(db) {}

DeviceRegistry::~DeviceRegistry()
{
    sqlite3_close(m_db);
}

// Adds one row. The serial is the primary key, so a serial that is already recorded makes this
// return false and leaves the old row alone.
bool DeviceRegistry::record(const DeviceRecord &device, std::string *error)
{
    // Held until after sqlite3_errmsg, so the text belongs to this statement and not to another
    // thread's.
    const std::lock_guard lock(m_mutex);
    Statement statement;
    sqlite3_prepare_v2(m_db,
                       "INSERT INTO devices (serial, device_id, platform, device_model, os_version, issued_at, expires_at)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?)",
                       -1, &statement.handle, nullptr);
    // SQLite numbers parameters from 1, hence the increment before use. The values must follow the
    // column order of the INSERT.
    int index = 0;
    for (const std::string *value : {&device.serialHex, &device.deviceId, &device.platform, &device.deviceModel, &device.osVersion,
                                     &device.issuedAt, &device.expiresAt})
        sqlite3_bind_text(statement.handle, ++index, value->c_str(), int(value->size()), SQLITE_TRANSIENT);
    if (sqlite3_step(statement.handle) != SQLITE_DONE) {
        *error = sqlite3_errmsg(m_db);
        return false;
    }
    return true;
}

// A failed prepare or step also ends as false, so a database error reads as an unknown serial.
bool DeviceRegistry::knowsSerial(const std::string &serialHex)
{
    const std::lock_guard lock(m_mutex);
    Statement statement;
    sqlite3_prepare_v2(m_db, "SELECT 1 FROM devices WHERE serial = ?", -1, &statement.handle, nullptr);
    sqlite3_bind_text(statement.handle, 1, serialHex.c_str(), int(serialHex.size()), SQLITE_TRANSIENT);
    return sqlite3_step(statement.handle) == SQLITE_ROW;
}

} // namespace vellumora::backend
