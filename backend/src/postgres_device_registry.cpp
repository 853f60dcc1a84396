/*
 * Stores device records in PostgreSQL through libpq's non-blocking calls, so that a single
 * deadline can cover connecting, preparing and executing. Opening the registry checks the URL,
 * connects the calling thread and brings the schema up to date in one transaction. After that each
 * public operation goes through run(), which picks the calling thread's connection, opens and
 * prepares it if needed, and executes one statement by its enum value. Results come back in a Rows
 * object that owns the libpq result, and failures as a RegistryOutcome. Only the map of
 * connections is shared between threads, under a mutex; a connection itself is used without a
 * lock.
 */
#include "postgres_device_registry.h"

#include "registry_schema.h"

#include <libpq-fe.h>

#include <poll.h>

namespace vellumora::backend {
namespace {
using Clock = std::chrono::steady_clock;

// Rows::device() reads these columns by position, so a change of order here must be made there
// too.
constexpr const char *kColumns = "serial, device_id, platform, device_model, os_version, issued_at, expires_at, revoked_at";
// Held while one instance migrates the schema, so that instances starting together take turns.
constexpr const char *kMigrationLock = "SELECT pg_advisory_xact_lock(7661657)";

// The values are indexes into preparedStatements(), so both lists must keep the same order.
enum Statement {
    kRecord,
    kFind,
    kKnows,
    kRevoke,
    kList,
};

// One statement to prepare on a connection: the name it is called by there, its SQL and how many
// $n parameters it takes.
struct Prepared
{
    const char *name;
    std::string sql;
    int parameters;
};

// Built once on first use and shared by all threads, which only read it. "record" does nothing on
// a known serial, so repeating it after a lost connection cannot fail on its own earlier row.
// "revoke" keeps the first revocation time through COALESCE, so repeating it changes nothing
// either.
const std::vector<Prepared> &preparedStatements()
{
    static const std::vector<Prepared> statements = {
        {"record",
         "INSERT INTO devices (serial, device_id, platform, device_model, os_version, issued_at, expires_at)"
         " VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (serial) DO NOTHING",
         7},
        {"find", std::string("SELECT ") + kColumns + " FROM devices WHERE serial = $1", 1},
        {"knows", "SELECT 1 FROM devices WHERE serial = $1 AND revoked_at IS NULL", 1},
        {"revoke", std::string("UPDATE devices SET revoked_at = COALESCE(revoked_at, $2) WHERE serial = $1 RETURNING ") + kColumns, 2},
        {"list", std::string("SELECT ") + kColumns + " FROM devices ORDER BY issued_at, serial", 0},
    };
    return statements;
}

// libpq's messages run over several lines; the first says what happened.
std::string firstLine(const char *message)
{
    std::string text = message ? message : "";
    text = text.substr(0, text.find('\n'));
    return text.empty() ? std::string("the database closed the connection") : text;
}

// Waits until the socket is ready for `events` or the deadline passes.
bool waitFor(PGconn *conn, short events, Clock::time_point deadline)
{
    // The cast drops fractions, so 0.9 ms left becomes 0 and counts as passed. This also keeps a
    // negative value from poll, which would take it as a wait without end.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return false;
    pollfd descriptor{PQsocket(conn), events, 0};
    return ::poll(&descriptor, 1, int(left)) > 0;
}
} // namespace

// Owns one PGresult at a time and frees it. It cannot be copied, since two owners would clear the
// same result twice.
class PostgresDeviceRegistry::Rows
{
public:
    Rows() = default;
    ~Rows() { PQclear(m_result); }
    Rows(const Rows &) = delete;
    Rows &operator=(const Rows &) = delete;

    // Takes ownership and frees the result held before, so one Rows can serve several calls in a
    // row. A null result is allowed and leaves it empty, with a count of 0.
    void take(PGresult *result)
    {
        PQclear(m_result);
        m_result = result;
    }
    int count() const { return m_result ? PQntuples(m_result) : 0; }
    // The number of changed rows as libpq's text: "1" after an insert that took place, "0" when ON
    // CONFLICT skipped it.
    std::string affected() const { return m_result ? PQcmdTuples(m_result) : ""; }
    // SQL NULL becomes an empty string, so a device that was not revoked has an empty revocation
    // time. A result must be held and the row must be below count().
    std::string text(int row, int column) const { return PQgetisnull(m_result, row, column) ? "" : PQgetvalue(m_result, row, column); }
    DeviceRecord device(int row) const
    {
        // The record's fields are in another order than the columns: device_id (1) comes before
        // serial (0), and the two dates (5, 6) before platform, model and system version (2 to 4).
        return DeviceRecord{text(row, 1), text(row, 0), text(row, 5), text(row, 6), text(row, 2), text(row, 3), text(row, 4), text(row, 7)};
    }

private:
    PGresult *m_result = nullptr;
};

// One thread's connection: opened when needed, closed when it was lost or did not answer
// in time (its state is then unknown), with the statements prepared once per connection.
class PostgresDeviceRegistry::Connection
{
public:
    ~Connection() { close(); }

    bool isOpen() const { return m_conn != nullptr; }
    bool isPrepared() const { return m_prepared; }

    // Empty on success, otherwise why not.
    std::string open(const std::string &url, const std::string &password, Clock::time_point deadline)
    {
        // For a repeated keyword libpq uses the later value. The URL goes in as dbname, so it can
        // override the application name before it, while the password added after it overrides the
        // URL's.
        std::vector<const char *> keywords = {"application_name", "dbname"};
        std::vector<const char *> values = {"vellumora-backend", url.c_str()};
        if (!password.empty()) {
            keywords.push_back("password");
            values.push_back(password.c_str());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
        // The last argument, 1, makes libpq expand dbname as a connection string instead of taking
        // it for a plain database name.
        m_conn = PQconnectStartParams(keywords.data(), values.data(), 1);
        if (!m_conn)
            return "out of memory";
        // The server's notices ("already exists, skipping") are not for the service's log.
        PQsetNoticeProcessor(
            m_conn, [](void *, const char *) {}, nullptr);
        // libpq asks callers to begin as if the last poll had returned PGRES_POLLING_WRITING, that
        // is, to wait for a writable socket before the first PQconnectPoll.
        PostgresPollingStatusType status = PGRES_POLLING_WRITING;
        // A start that failed at once shows as CONNECTION_BAD. The loop is then skipped with
        // status still at WRITING, and the check below reports the error.
        while (PQstatus(m_conn) != CONNECTION_BAD && status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
            if (!waitFor(m_conn, status == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
                close();
                return "the database did not accept the connection in time";
            }
            status = PQconnectPoll(m_conn);
        }
        if (status != PGRES_POLLING_OK) {
            // The message belongs to the connection, so it is copied before close() frees it.
            const std::string why = firstLine(PQerrorMessage(m_conn));
            close();
            return why;
        }
        // Without this, sending could block on a full socket past the deadline. In exchange
        // finish() has to flush the output itself.
        PQsetnonblocking(m_conn, 1);
        return {};
    }

    // May be called on a closed connection, as PQfinish ignores null. Prepared statements end with
    // their session, so m_prepared is reset and the next connection prepares them again.
    void close()
    {
        PQfinish(m_conn);
        m_conn = nullptr;
        m_prepared = false;
    }

    // Needs an open connection. It stops at the first failure and sets m_prepared only when the
    // whole list went through.
    RegistryOutcome prepare(Clock::time_point deadline)
    {
        for (const Prepared &statement : preparedStatements()) {
            Rows ignored;
            RegistryOutcome outcome
                = finish(PQsendPrepare(m_conn, statement.name, statement.sql.c_str(), statement.parameters, nullptr), deadline, &ignored);
            if (!outcome.done())
                return outcome;
        }
        m_prepared = true;
        return {};
    }

    // Uses the simple query protocol, which takes several statements in one string but no
    // parameters. The migration needs this, since a schema step may hold more than one statement.
    RegistryOutcome simple(const std::string &sql, Clock::time_point deadline, Rows *rows)
    {
        return finish(PQsendQuery(m_conn, sql.c_str()), deadline, rows);
    }

    // `statement` is a value of the Statement enum. Parameters go as null-terminated text, so an
    // empty string arrives as '' and not as NULL.
    RegistryOutcome prepared(int statement, const std::vector<std::string> &parameters, Clock::time_point deadline, Rows *rows)
    {
        std::vector<const char *> values;
        for (const std::string &parameter : parameters)
            values.push_back(parameter.c_str());
        return finish(PQsendQueryPrepared(m_conn, preparedStatements()[size_t(statement)].name, int(values.size()), values.data(), nullptr,
                                          nullptr, 0),
                      deadline, rows);
    }

    // Set by the last call when the connection was lost and closed.
    bool lost() const { return m_lost; }

private:
    // Sends what was queued and collects the answer; of several results the first failure
    // is kept, otherwise the last.
    RegistryOutcome finish(int sent, Clock::time_point deadline, Rows *rows)
    {
        // Cleared on each call, so that lost() speaks of the latest one alone.
        m_lost = false;
        // A send call that returned 0 queued nothing. It is handled as a lost connection, which
        // makes run() reconnect.
        int flushing = sent ? PQflush(m_conn) : -1;
        while (flushing == 1) {
            // PQflush returns 1 while output remains. Input is read meanwhile too, because the
            // server may be unable to take more until its own output is read.
            if (!waitFor(m_conn, POLLIN | POLLOUT, deadline))
                return timedOut();
            if (!PQconsumeInput(m_conn))
                return connectionLost();
            flushing = PQflush(m_conn);
        }
        if (flushing != 0)
            return connectionLost();
        PGresult *kept = nullptr;
        while (true) {
            // PQgetResult would block while libpq is busy, so input is awaited here, where the
            // deadline applies.
            while (PQisBusy(m_conn)) {
                if (!waitFor(m_conn, POLLIN, deadline)) {
                    PQclear(kept);
                    return timedOut();
                }
                if (!PQconsumeInput(m_conn)) {
                    PQclear(kept);
                    return connectionLost();
                }
            }
            // Null marks the end of the command. Reading up to it is required before the
            // connection accepts the next one.
            PGresult *result = PQgetResult(m_conn);
            if (!result)
                break;
            // With "DELETE; INSERT; COMMIT" each success replaces the one before, and COMMIT's
            // result remains. If INSERT fails, its error stays and later results are dropped.
            if (!kept || succeeded(kept)) {
                PQclear(kept);
                kept = result;
            } else {
                PQclear(result);
            }
        }
        // `rows` owns the result from here on, also a failed one. `kept` stays valid below because
        // nothing replaces it before the return.
        rows->take(kept);
        if (kept && succeeded(kept))
            return {};
        // A server that ends the session may send an error first. Checking the connection before
        // the error code lets run() reconnect in that case.
        if (PQstatus(m_conn) == CONNECTION_BAD)
            return connectionLost();
        // SQLSTATE has five characters: 23505, a unique violation, starts with "23" and is
        // Refused, while 42P01, an undefined table, becomes Unreachable.
        const char *state = kept ? PQresultErrorField(kept, PG_DIAG_SQLSTATE) : nullptr;
        // Class 23 is a broken constraint: the database is there and said no.
        const bool refused = state && std::string(state).rfind("23", 0) == 0;
        return {refused ? RegistryOutcome::Kind::Refused : RegistryOutcome::Kind::Unreachable,
                firstLine(kept ? PQresultErrorMessage(kept) : PQerrorMessage(m_conn))};
    }

    static bool succeeded(const PGresult *result)
    {
        const ExecStatusType status = PQresultStatus(result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

    // Leaves m_lost false, so run() does not try again. Closing keeps a late answer from being
    // read as the answer to the next statement.
    RegistryOutcome timedOut()
    {
        close();
        return {RegistryOutcome::Kind::Unreachable, "the database did not answer in time"};
    }

    // Copies the message before close() frees it, then sets m_lost, on which run() bases its
    // second attempt.
    RegistryOutcome connectionLost()
    {
        const std::string why = firstLine(PQerrorMessage(m_conn));
        close();
        m_lost = true;
        return {RegistryOutcome::Kind::Unreachable, why};
    }

    PGconn *m_conn = nullptr;
    bool m_prepared = false;
    bool m_lost = false;
};

// Returns null with *error set on failure. The connection it opens stays in the registry and
// serves this thread's later calls.
std::unique_ptr<PostgresDeviceRegistry> PostgresDeviceRegistry::open(const std::string &url, const std::string &password,
                                                                     std::chrono::milliseconds timeout, std::string *error)
{
    char *parseError = nullptr;
    PQconninfoOption *options = PQconninfoParse(url.c_str(), &parseError);
    if (!options) {
        *error = "the database URL cannot be read: " + firstLine(parseError);
        PQfreemem(parseError);
        return nullptr;
    }
    bool holdsPassword = false;
    // The option array ends with a null keyword. An empty password, as in "password=", does not
    // count as one.
    for (const PQconninfoOption *option = options; option->keyword; ++option)
        holdsPassword = holdsPassword || (std::string(option->keyword) == "password" && option->val && *option->val);
    PQconninfoFree(options);
    if (holdsPassword) {
        *error = "the database URL must not hold the password: put it in the file files.database_password names, or in PGPASSFILE";
        return nullptr;
    }

    std::unique_ptr<PostgresDeviceRegistry> registry(new PostgresDeviceRegistry(url, password, timeout));
    Connection &connection = registry->connectionOfThisThread();
    // One deadline covers connecting and the whole migration, including the wait for another
    // instance that holds the lock.
    const Clock::time_point deadline = Clock::now() + timeout;
    if (const std::string why = connection.open(url, password, deadline); !why.empty()) {
        *error = "cannot reach the device database: " + why;
        return nullptr;
    }
    const auto &steps = registrySchemaSteps();
    Rows rows;
    RegistryOutcome outcome = connection.simple("BEGIN", deadline, &rows);
    // The lock comes before the version is read, so an instance that waited sees the version the
    // other one committed. It is bound to the transaction and ends with it.
    for (const char *sql : {kMigrationLock, kSchemaVersionTable, "SELECT COALESCE(MAX(version), 0) FROM schema_version"}) {
        if (outcome.done())
            outcome = connection.simple(sql, deadline, &rows);
    }
    // A new database gives 0, so that every step runs.
    const long long version = outcome.done() && rows.count() == 1 ? std::stoll(rows.text(0, 0)) : 0;
    if (outcome.done() && version > static_cast<long long>(steps.size()))
        outcome = {RegistryOutcome::Kind::Refused, newerSchemaReason(version)};
    // Step i leads from version i to i + 1: with two steps, version 1 runs only the second and
    // version 2 none. The minimum keeps the iterator in range for a newer version, where the
    // outcome already stops the loop.
    for (auto step = steps.begin() + std::min<long long>(version, static_cast<long long>(steps.size()));
         step != steps.end() && outcome.done(); ++step)
        outcome = connection.simple(*step, deadline, &rows);
    // Sent as one string: the server skips the rest after an error, so COMMIT runs only if both
    // changes succeeded.
    if (outcome.done())
        outcome = connection.simple("DELETE FROM schema_version; INSERT INTO schema_version VALUES (" + std::to_string(steps.size())
                                        + "); COMMIT",
                                    deadline, &rows);
    // Returning null destroys the registry and closes its connection, upon which the server rolls
    // the open transaction back.
    if (!outcome.done()) {
        *error = "cannot prepare the device database: " + outcome.reason;
        return nullptr;
    }
    return registry;
}

PostgresDeviceRegistry::PostgresDeviceRegistry(std::string url, std::string password, std::chrono::milliseconds timeout)
      : m_url(std::move(url)), m_password(std::move(password)), m_timeout(timeout)
{}

PostgresDeviceRegistry::~PostgresDeviceRegistry() = default;

// The mutex guards the map, not the connection. The reference stays valid after unlocking because
// inserting into a std::map does not move other entries and nothing here erases them.
PostgresDeviceRegistry::Connection &PostgresDeviceRegistry::connectionOfThisThread()
{
    const std::lock_guard lock(m_mutex);
    std::unique_ptr<Connection> &slot = m_connections[std::this_thread::get_id()];
    if (!slot)
        slot = std::make_unique<Connection>();
    return *slot;
}

// The deadline is set once, so reconnecting, preparing and the second attempt share the time limit
// of the first. A statement may run twice if only its answer was lost, so each one must stand
// being repeated.
RegistryOutcome PostgresDeviceRegistry::run(int statement, const std::vector<std::string> &parameters, Rows *rows)
{
    Connection &connection = connectionOfThisThread();
    const Clock::time_point deadline = Clock::now() + m_timeout;
    RegistryOutcome outcome;
    // A connection found lost is opened again once; a database that does not answer in
    // time is not asked twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connection.isOpen()) {
            if (std::string why = connection.open(m_url, m_password, deadline); !why.empty())
                return {RegistryOutcome::Kind::Unreachable, why};
        }
        outcome = connection.isPrepared() ? RegistryOutcome{} : connection.prepare(deadline);
        if (outcome.done())
            outcome = connection.prepared(statement, parameters, deadline, rows);
        if (!connection.lost())
            return outcome;
    }
    return outcome;
}

// Suppose the insert lands but the answer is lost: the second attempt changes "0" rows, the lookup
// finds the same device_id and issued_at, and the call succeeds. A different device under that
// serial is Refused.
RegistryOutcome PostgresDeviceRegistry::record(const DeviceRecord &device)
{
    Rows rows;
    RegistryOutcome outcome
        = run(kRecord,
              {device.serialHex, device.deviceId, device.platform, device.deviceModel, device.osVersion, device.issuedAt, device.expiresAt},
              &rows);
    if (!outcome.done() || rows.affected() == "1")
        return outcome;
    // Already there: the same device when an earlier attempt landed before its connection
    // was lost, otherwise a serial issued twice.
    outcome = run(kFind, {device.serialHex}, &rows);
    if (!outcome.done())
        return outcome;
    const bool same = rows.count() == 1 && rows.device(0).deviceId == device.deviceId && rows.device(0).issuedAt == device.issuedAt;
    return same ? RegistryOutcome{} : RegistryOutcome{RegistryOutcome::Kind::Refused, duplicateSerialReason(device.serialHex)};
}

// A revoked serial counts as unknown. *known is written only on success.
RegistryOutcome PostgresDeviceRegistry::knowsSerial(const std::string &serialHex, bool *known)
{
    Rows rows;
    const RegistryOutcome outcome = run(kKnows, {serialHex}, &rows);
    if (outcome.done())
        *known = rows.count() == 1;
    return outcome;
}

// Revoking again succeeds and returns the record with its first revocation time. No returned row
// means no such serial, and *device is then left alone.
RegistryOutcome PostgresDeviceRegistry::revoke(const std::string &serialHex, const std::string &at, DeviceRecord *device)
{
    Rows rows;
    const RegistryOutcome outcome = run(kRevoke, {serialHex, at}, &rows);
    if (!outcome.done())
        return outcome;
    if (rows.count() != 1)
        return {RegistryOutcome::Kind::Refused, unknownSerialReason(serialHex)};
    *device = rows.device(0);
    return {};
}

// On failure the list is empty, whatever it held before.
RegistryOutcome PostgresDeviceRegistry::list(std::vector<DeviceRecord> *devices)
{
    Rows rows;
    const RegistryOutcome outcome = run(kList, {}, &rows);
    devices->clear();
    for (int row = 0; outcome.done() && row < rows.count(); ++row)
        devices->push_back(rows.device(row));
    return outcome;
}

} // namespace vellumora::backend
