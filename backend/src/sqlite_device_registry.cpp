/*
 * Stores device records in one SQLite file over a single connection. Opening it sets the busy
 * timeout and migrates the schema before a registry object exists. Each operation then takes the
 * mutex, prepares its statement, binds, steps and finalizes it on return. SQLite's result codes
 * are turned into a RegistryOutcome, with broken constraints as Refused and other errors as
 * Unreachable.
 */
#include "sqlite_device_registry.h"

#include "registry_schema.h"

#include <sqlite3.h>

#include <sys/stat.h>

namespace vellumora::backend {
namespace {
// Statement::device() reads these columns by position, so both must change together.
constexpr const char *kColumns = "serial, device_id, platform, device_model, os_version, issued_at, expires_at, revoked_at";

// Owns one prepared statement and finalizes it when it goes out of scope, also on early returns.
struct Statement
{
    sqlite3_stmt *handle = nullptr;
    Statement(sqlite3 *db, const std::string &sql) { sqlite3_prepare_v2(db, sql.c_str(), -1, &handle, nullptr); }
    ~Statement() { sqlite3_finalize(handle); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binds in the order given, starting at 1 as SQLite counts parameters. SQLITE_TRANSIENT makes
    // SQLite copy the text.
    void bind(std::initializer_list<const std::string *> values)
    {
        int index = 0;
        for (const std::string *value : values)
            sqlite3_bind_text(handle, ++index, value->c_str(), int(value->size()), SQLITE_TRANSIENT);
    }
    // Copies the text, since SQLite's pointer is valid only until the next step. NULL becomes an
    // empty string, as for a device that was not revoked.
    std::string text(int column) const
    {
        const unsigned char *value = sqlite3_column_text(handle, column);
        return value ? reinterpret_cast<const char *>(value) : std::string();
    }
    DeviceRecord device() const { return DeviceRecord{text(1), text(0), text(5), text(6), text(2), text(3), text(4), text(7)}; }
};

bool exec(sqlite3 *db, const std::string &sql, std::string *error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    *error = message ? message : sqlite3_errmsg(db);
    // The message is SQLite's own allocation; sqlite3_free accepts null.
    sqlite3_free(message);
    return false;
}

// Brings the schema to this program's version in one transaction; empty on success.
std::string migrate(sqlite3 *db)
{
    std::string error;
    // The journal mode cannot change to WAL inside a transaction, so it comes before BEGIN.
    // IMMEDIATE takes the write lock at once: a second process waits here and then reads the
    // version the first one left.
    if (!exec(db, "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE;", &error) || !exec(db, kSchemaVersionTable, &error))
        return error;
    // The block finalizes the query before the steps run, so no read is still open when they alter
    // the table.
    long long version = 0;
    {
        Statement current(db, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
        if (sqlite3_step(current.handle) == SQLITE_ROW)
            version = sqlite3_column_int64(current.handle, 0);
    }
    const auto &steps = registrySchemaSteps();
    if (version > static_cast<long long>(steps.size())) {
        exec(db, "ROLLBACK", &error);
        return newerSchemaReason(version);
    }
    // A database at version 1 runs only the second step; one already at version 2 runs none.
    for (auto step = steps.begin() + version; step != steps.end(); ++step) {
        if (!exec(db, *step, &error)) {
            // The rollback has its own error string, so it cannot overwrite the reason the step
            // failed.
            std::string ignored;
            exec(db, "ROLLBACK", &ignored);
            return error;
        }
    }
    // sqlite3_exec stops at the first error, so COMMIT is reached only after both changes. If it
    // is not, open() closes the connection, which rolls the transaction back.
    if (!exec(db, "DELETE FROM schema_version; INSERT INTO schema_version VALUES (" + std::to_string(steps.size()) + "); COMMIT;", &error))
        return error;
    return {};
}
} // namespace

std::unique_ptr<SqliteDeviceRegistry> SqliteDeviceRegistry::open(const std::string &path, std::chrono::milliseconds timeout,
                                                                 std::string *error)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        *error = "cannot open the device database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite usually hands out a connection even when opening fails. It carries the message
        // and still has to be closed; closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    ::chmod(path.c_str(), 0600);
    // Set before migrate(), so that its BEGIN IMMEDIATE waits for another writer instead of
    // failing at once.
    sqlite3_busy_timeout(db, int(timeout.count()));
    if (const std::string problem = migrate(db); !problem.empty()) {
        *error = "cannot prepare the device database " + path + ": " + problem;
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<SqliteDeviceRegistry>(new SqliteDeviceRegistry(db));
}

SqliteDeviceRegistry::SqliteDeviceRegistry(sqlite3 *db) : m_db(db) {}

SqliteDeviceRegistry::~SqliteDeviceRegistry()
{
    // Closing needs all statements finalized, which holds because each operation finalizes its own
    // before it returns.
    sqlite3_close(m_db);
}

// The low byte is the primary code: 1555, a primary key violation, & 0xff gives 19,
// SQLITE_CONSTRAINT. Call it with the mutex held, as the message is that of the connection's
// latest error.
RegistryOutcome SqliteDeviceRegistry::failure(int code) const
{
    // A busy or locked file is another writer holding it past the time limit.
    const bool unreachable = (code & 0xff) != SQLITE_CONSTRAINT;
    return {unreachable ? RegistryOutcome::Kind::Unreachable : RegistryOutcome::Kind::Refused, sqlite3_errmsg(m_db)};
}

RegistryOutcome SqliteDeviceRegistry::record(const DeviceRecord &device)
{
    // Locked before the statement is created, so the statement is finalized before the mutex is
    // released.
    const std::lock_guard lock(m_mutex);
    Statement statement(m_db, "INSERT INTO devices (serial, device_id, platform, device_model, os_version, issued_at, expires_at)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?)");
    statement.bind({&device.serialHex, &device.deviceId, &device.platform, &device.deviceModel, &device.osVersion, &device.issuedAt,
                    &device.expiresAt});
    const int code = sqlite3_step(statement.handle);
    if (code == SQLITE_DONE)
        return {};
    // The bound texts are never NULL, so of the table's constraints only the serial's primary key
    // can fail. Recording the same device twice is Refused too.
    if ((code & 0xff) == SQLITE_CONSTRAINT)
        return {RegistryOutcome::Kind::Refused, duplicateSerialReason(device.serialHex)};
    return failure(code);
}

// A revoked serial counts as unknown; *known stays as it was on failure.
RegistryOutcome SqliteDeviceRegistry::knowsSerial(const std::string &serialHex, bool *known)
{
    const std::lock_guard lock(m_mutex);
    Statement statement(m_db, "SELECT 1 FROM devices WHERE serial = ? AND revoked_at IS NULL");
    statement.bind({&serialHex});
    const int code = sqlite3_step(statement.handle);
    if (code != SQLITE_ROW && code != SQLITE_DONE)
        return failure(code);
    *known = code == SQLITE_ROW;
    return {};
}

RegistryOutcome SqliteDeviceRegistry::revoke(const std::string &serialHex, const std::string &at, DeviceRecord *device)
{
    const std::lock_guard lock(m_mutex);
    Statement statement(m_db,
                        std::string("UPDATE devices SET revoked_at = COALESCE(revoked_at, ?2) WHERE serial = ?1 RETURNING ") + kColumns);
    // ?1 is the serial and ?2 the time, whatever their order in the SQL. COALESCE keeps an earlier
    // revocation time.
    statement.bind({&serialHex, &at});
    const int code = sqlite3_step(statement.handle);
    // Done without a row means that no device matched.
    if (code == SQLITE_DONE)
        return {RegistryOutcome::Kind::Refused, unknownSerialReason(serialHex)};
    if (code != SQLITE_ROW)
        return failure(code);
    *device = statement.device();
    // The change is written when the statement is stepped to its end.
    const int finished = sqlite3_step(statement.handle);
    // If this last step fails, *device is already filled, so callers must go by the outcome.
    return finished == SQLITE_DONE ? RegistryOutcome{} : failure(finished);
}

RegistryOutcome SqliteDeviceRegistry::list(std::vector<DeviceRecord> *devices)
{
    const std::lock_guard lock(m_mutex);
    Statement statement(m_db, std::string("SELECT ") + kColumns + " FROM devices ORDER BY issued_at, serial");
    devices->clear();
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(statement.handle)) == SQLITE_ROW)
        devices->push_back(statement.device());
    // After an error midway the list keeps the rows read so far.
    return code == SQLITE_DONE ? RegistryOutcome{} : failure(code);
}

} // namespace vellumora::backend
