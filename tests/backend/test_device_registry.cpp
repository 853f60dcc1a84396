/*
 * Runs one table of scenarios against a device registry on SQLite and on PostgreSQL, then lets
 * several threads work on one registry at once. Subject hides which database is in use: it empties
 * it, builds the settings the registry is opened with, and lets a second client run SQL or hold a
 * lock. A test asks Subject whether the database is available, resets it, lays down an old schema
 * if the scenario needs one, and only then opens the registry. Expected failures come back as an
 * outcome kind with a reason, or, from opening, as null with an error text.
 */
#include "device_registry.h"
#include "postgres_fixture.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace vellumora::backend;
using namespace std::chrono_literals;

namespace {
// Given to the registry as its time limit, and the base of the time bounds below: a lock freed
// after a fifth of it, 400 ms, has to be waited out, while one that stays has to end the call
// between 1800 and 6000 ms.
constexpr auto kTimeout = 2000ms;
constexpr const char *kDatabase = "registry_contract";

// Derives the id from the serial, so device("AA") has the id "id-AA" and a check can tell which
// record came back. The issue time can be set for the test of the list order.
DeviceRecord device(const std::string &serial, const std::string &issuedAt = "2026-01-01T00:00:00Z")
{
    return DeviceRecord{"id-" + serial, serial, issuedAt, "2026-04-01T00:00:00Z", "desktop", "Test Machine", "Debian 12", {}};
}

// One registry under test and the faults its database can be given.
class Subject
{
public:
    // Any kind other than "postgresql" selects SQLite, whose file lies in the given folder.
    Subject(const QString &kind, const QString &folder) : m_postgres(kind == QLatin1String("postgresql")), m_folder(folder) {}
    ~Subject()
    {
        // Ends a transaction still open because a failed check returned early. Both close calls
        // below accept null, so it does not matter which database was in use or whether lock()
        // ran.
        unlock();
        PQfinish(m_locker);
        sqlite3_close(m_sqliteLocker);
    }

    bool postgres() const { return m_postgres; }
    // Empty when the test can run. SQLite needs no server, so the cluster is asked only for
    // PostgreSQL.
    QString unavailable() const { return m_postgres ? m_cluster.unavailable() : QString(); }

    // A new, empty database.
    void reset()
    {
        // SQLite needs nothing here, because each test row has a temporary folder of its own and
        // the file does not exist yet. The PostgreSQL database outlives a row, and FORCE ends
        // sessions that would otherwise make the drop fail.
        if (m_postgres) {
            QCOMPARE(m_cluster.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(QLatin1String(kDatabase))), QString());
            // Sent apart from the drop, because PostgreSQL runs neither statement inside a
            // transaction block.
            QCOMPARE(m_cluster.exec(QStringLiteral("CREATE DATABASE %1").arg(QLatin1String(kDatabase))), QString());
        }
    }

    // A given url replaces the fixture's only on PostgreSQL. On SQLite the URL and the password
    // stay empty, and sqlitePath names the database.
    RegistrySettings settings(const std::string &url = {}) const
    {
        RegistrySettings settings;
        settings.url = m_postgres ? (url.empty() ? PostgresFixture::url(QLatin1String(kDatabase)) : url) : std::string();
        settings.password = m_postgres ? PostgresFixture::password() : std::string();
        settings.sqlitePath = (m_folder + QStringLiteral("/devices.db")).toStdString();
        settings.timeout = kTimeout;
        return settings;
    }

    std::unique_ptr<DeviceRegistry> open(std::string *error) const { return openDeviceRegistry(settings(), error); }

    // SQL run in the registry's database by another client.
    void sql(const std::string &statement)
    {
        if (m_postgres) {
            // Only the database is named; libpq takes the host, port and user from the PG
            // environment variables.
            PGconn *other = PQconnectdb(("dbname=" + std::string(kDatabase)).c_str());
            PGresult *result = PQexec(other, statement.c_str());
            const ExecStatusType status = PQresultStatus(result);
            QVERIFY2(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK, PQresultErrorMessage(result));
            PQclear(result);
            PQfinish(other);
            return;
        }
        sqlite3 *other = nullptr;
        // Creates the file when it is missing, which lets a scenario lay down an old schema before
        // the registry is first opened.
        sqlite3_open(settings().sqlitePath.c_str(), &other);
        QCOMPARE(sqlite3_exec(other, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }

    // Another client takes the devices table for writing until unlock().
    void lock()
    {
        // The devices table has to exist already, so the registry is opened first. The explicit
        // BEGIN keeps the transaction, and with it the lock, open after the call returns. ACCESS
        // EXCLUSIVE conflicts with every other table lock, so even a plain SELECT waits.
        if (m_postgres) {
            m_locker = PQconnectdb(("dbname=" + std::string(kDatabase)).c_str());
            PQclear(PQexec(m_locker, "BEGIN; LOCK TABLE devices IN ACCESS EXCLUSIVE MODE"));
        } else {
            sqlite3_open(settings().sqlitePath.c_str(), &m_sqliteLocker);
            // EXCLUSIVE takes the write lock at once. A plain BEGIN takes none until a statement
            // needs it, so the registry would not be held up.
            QCOMPARE(sqlite3_exec(m_sqliteLocker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
    }
    void unlock()
    {
        // Rolling back releases the lock but keeps the connection, which the destructor closes. A
        // second call does no harm: ROLLBACK outside a transaction changes nothing, and its result
        // is not looked at.
        if (m_locker)
            PQclear(PQexec(m_locker, "ROLLBACK"));
        if (m_sqliteLocker)
            sqlite3_exec(m_sqliteLocker, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    const PostgresFixture &cluster() const { return m_cluster; }

private:
    bool m_postgres;
    QString m_folder;
    PostgresFixture m_cluster;
    // Null until lock() is called, which sets only the one for the database in use. The lock lasts
    // as long as the transaction on this connection.
    PGconn *m_locker = nullptr;
    sqlite3 *m_sqliteLocker = nullptr;
};
} // namespace

// The contract every registry keeps, one table run against SQLite and PostgreSQL.
class TestDeviceRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Thirteen scenarios on two databases make 26 rows, named like "sqlite: revoke".
    // keepsTheContract() matches the names as text, so a scenario added or renamed here needs its
    // branch there, or the row ends in "unknown scenario".
    void keepsTheContract_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("scenario");
        for (const char *kind : {"sqlite", "postgresql"}) {
            for (const char *scenario : {"record and know", "duplicate serial", "revoke", "revoke an unknown serial", "list in issue order",
                                         "kept when reopened", "schema of an earlier release", "schema of a later release",
                                         "a brief lock is waited out", "a lock past the limit gives up in time",
                                         "connection closed by the server", "server refuses connections", "password in the URL"})
                QTest::addRow("%s: %s", kind, scenario) << QString::fromLatin1(kind) << QString::fromLatin1(scenario);
        }
    }

    void keepsTheContract()
    {
        QFETCH(QString, kind);
        QFETCH(QString, scenario);
        // The order of declaration matters: the registry, declared last, is closed first, then the
        // subject's own connections, and the folder with the SQLite file is removed at the end.
        QTemporaryDir folder;
        Subject subject(kind, folder.path());
        if (!subject.unavailable().isEmpty())
            QSKIP(qPrintable(subject.unavailable()));
        // These three are skipped on SQLite; the other ten run on both databases.
        const bool connectionScenario = scenario == QLatin1String("connection closed by the server")
                                        || scenario == QLatin1String("server refuses connections")
                                        || scenario == QLatin1String("password in the URL");
        if (connectionScenario && !subject.postgres())
            QSKIP("an embedded SQLite file has no connection or URL");
        subject.reset();
        std::string error;
        // Has to run before the registry is opened, since opening is what must cope with the old
        // table.
        if (scenario == QLatin1String("schema of an earlier release")) {
            // The table as releases before the version table made it, with one device in it.
            subject.sql("CREATE TABLE devices (serial TEXT PRIMARY KEY, device_id TEXT NOT NULL, platform TEXT NOT NULL,"
                        " device_model TEXT NOT NULL, os_version TEXT NOT NULL, issued_at TEXT NOT NULL, expires_at TEXT NOT NULL);"
                        "INSERT INTO devices VALUES ('0A', 'id-0A', 'desktop', 'm', 'o', '2025-01-01T00:00:00Z', '2025-04-01T00:00:00Z')");
        }
        if (scenario == QLatin1String("password in the URL")) {
            // The user, host, port and database are the ones in use, so the password is the only
            // thing left to object to.
            const std::string url = "postgresql://" + qEnvironmentVariable("PGUSER").toStdString() + ":" + PostgresFixture::password() + "@"
                                    + qEnvironmentVariable("PGHOST").toStdString() + ":" + qEnvironmentVariable("PGPORT").toStdString()
                                    + "/" + kDatabase;
            QVERIFY(!openDeviceRegistry(subject.settings(url), &error));
            QVERIFY2(error.find("must not hold the password") != std::string::npos, error.c_str());
            // An error text may be shown or logged, so it must not repeat the password it
            // complains about.
            QVERIFY(error.find(PostgresFixture::password()) == std::string::npos);
            return;
        }
        // Opening leaves the devices and schema_version tables in place, which lock() and the
        // scenario of a later release rely on.
        std::unique_ptr<DeviceRegistry> registry = subject.open(&error);
        QVERIFY2(registry, error.c_str());
        bool known = false;
        std::vector<DeviceRecord> devices;
        DeviceRecord revoked;

        if (scenario == QLatin1String("record and know")) {
            QVERIFY(registry->record(device("AA")).done());
            QVERIFY(registry->knowsSerial("AA", &known).done());
            QVERIFY(known);
            // known is still true from the call before, so this shows that a missing serial sets
            // it to false and does not leave it as it was.
            QVERIFY(registry->knowsSerial("AB", &known).done());
            QVERIFY(!known);
        } else if (scenario == QLatin1String("duplicate serial")) {
            QVERIFY(registry->record(device("AA")).done());
            DeviceRecord other = device("AA");
            other.deviceId = "another device";
            // The same serial with another id must be refused, not stored over the first: the list
            // still holds one record, with the id "id-AA".
            const RegistryOutcome outcome = registry->record(other);
            QCOMPARE(outcome.kind, RegistryOutcome::Kind::Refused);
            QVERIFY2(outcome.reason.find("AA is already recorded") != std::string::npos, outcome.reason.c_str());
            QVERIFY(registry->list(&devices).done());
            QCOMPARE(devices.size(), size_t(1));
            QCOMPARE(devices[0].deviceId, std::string("id-AA"));
        } else if (scenario == QLatin1String("revoke")) {
            QVERIFY(registry->record(device("AA")).done());
            QVERIFY(registry->record(device("BB")).done());
            QVERIFY(registry->revoke("AA", "2026-02-01T00:00:00Z", &revoked).done());
            QCOMPARE(revoked.deviceId, std::string("id-AA"));
            QCOMPARE(revoked.revokedAt, std::string("2026-02-01T00:00:00Z"));
            // A revoked serial counts as not known, although its record stays in the registry.
            QVERIFY(registry->knowsSerial("AA", &known).done());
            QVERIFY(!known);
            QVERIFY(registry->knowsSerial("BB", &known).done());
            QVERIFY(known);
            // Revoked again: the first time stays.
            QVERIFY(registry->revoke("AA", "2026-03-01T00:00:00Z", &revoked).done());
            QCOMPARE(revoked.revokedAt, std::string("2026-02-01T00:00:00Z"));
        } else if (scenario == QLatin1String("revoke an unknown serial")) {
            const RegistryOutcome outcome = registry->revoke("CC", "2026-02-01T00:00:00Z", &revoked);
            QCOMPARE(outcome.kind, RegistryOutcome::Kind::Refused);
            QVERIFY2(outcome.reason.find("no device has the serial CC") != std::string::npos, outcome.reason.c_str());
        } else if (scenario == QLatin1String("list in issue order")) {
            // Recorded as 03, 01, 02, so that neither the order of recording nor its reverse gives
            // the expected 01, 02, 03.
            QVERIFY(registry->record(device("03", "2026-01-03T00:00:00Z")).done());
            QVERIFY(registry->record(device("01", "2026-01-01T00:00:00Z")).done());
            QVERIFY(registry->record(device("02", "2026-01-02T00:00:00Z")).done());
            QVERIFY(registry->revoke("02", "2026-02-01T00:00:00Z", &revoked).done());
            QVERIFY(registry->list(&devices).done());
            QCOMPARE(devices.size(), size_t(3));
            QCOMPARE(devices[0].serialHex + devices[1].serialHex + devices[2].serialHex, std::string("010203"));
            QCOMPARE(devices[0].revokedAt, std::string());
            // A revoked device keeps its place in the list and carries its revocation time.
            QCOMPARE(devices[1].revokedAt, std::string("2026-02-01T00:00:00Z"));
            const DeviceRecord expected = device("03", "2026-01-03T00:00:00Z");
            // Joined into one string, four fields are compared at once. Their values all differ,
            // so two swapped columns would show.
            QCOMPARE(devices[2].osVersion + devices[2].deviceModel + devices[2].platform + devices[2].expiresAt,
                     expected.osVersion + expected.deviceModel + expected.platform + expected.expiresAt);
        } else if (scenario == QLatin1String("kept when reopened")) {
            QVERIFY(registry->record(device("AA")).done());
            QVERIFY(registry->record(device("BB")).done());
            QVERIFY(registry->revoke("BB", "2026-02-01T00:00:00Z", &revoked).done());
            // Closes the first registry before the second opens, so the answers below come from
            // what was stored.
            registry.reset();
            registry = subject.open(&error);
            QVERIFY2(registry, error.c_str());
            QVERIFY(registry->knowsSerial("AA", &known).done());
            QVERIFY(known);
            QVERIFY(registry->knowsSerial("BB", &known).done());
            QVERIFY(!known);
        } else if (scenario == QLatin1String("schema of an earlier release")) {
            QVERIFY(registry->knowsSerial("0A", &known).done());
            QVERIFY(known);
            // The old table has no column for a revocation, so this works only if opening brought
            // the schema up to date.
            QVERIFY(registry->revoke("0A", "2026-02-01T00:00:00Z", &revoked).done());
            QVERIFY(registry->knowsSerial("0A", &known).done());
            QVERIFY(!known);
        } else if (scenario == QLatin1String("schema of a later release")) {
            registry.reset();
            // Opening must refuse a version above the program's own instead of working on a schema
            // it does not know.
            subject.sql("UPDATE schema_version SET version = 99");
            QVERIFY(!subject.open(&error));
            QVERIFY2(error.find("schema version 99, newer than this program's") != std::string::npos, error.c_str());
        } else if (scenario == QLatin1String("a brief lock is waited out")) {
            subject.lock();
            // The main thread leaves subject alone until the join, so the locking connection is
            // not used by two threads at once.
            std::thread releaser([&subject] {
                std::this_thread::sleep_for(kTimeout / 5);
                subject.unlock();
            });
            const RegistryOutcome outcome = registry->record(device("AA"));
            // Joined before the checks: a failed check returns from the test, and destroying a
            // thread that is still joinable ends the whole program.
            releaser.join();
            QVERIFY2(outcome.done(), outcome.reason.c_str());
            QVERIFY(registry->knowsSerial("AA", &known).done());
            QVERIFY(known);
        } else if (scenario == QLatin1String("a lock past the limit gives up in time")) {
            subject.lock();
            QElapsedTimer waited;
            waited.start();
            const RegistryOutcome outcome = registry->record(device("AA"));
            const auto elapsed = std::chrono::milliseconds(waited.elapsed());
            subject.unlock();
            QCOMPARE(outcome.kind, RegistryOutcome::Kind::Unreachable);
            // At least 1800 ms shows that the registry waited instead of giving up at once; under
            // 6000 ms shows that the limit held, with room for a slow machine.
            QVERIFY2(elapsed >= kTimeout * 9 / 10 && elapsed < kTimeout * 3, qPrintable(QString::number(elapsed.count())));
            // Free again: the next call goes through.
            const RegistryOutcome again = registry->record(device("AA"));
            QVERIFY2(again.done(), again.reason.c_str());
        } else if (scenario == QLatin1String("connection closed by the server")) {
            QVERIFY(registry->record(device("AA")).done());
            // One closed connection or more proves that the registry had one to lose. With none,
            // the next call would say nothing about reconnecting.
            QVERIFY(subject.cluster().closeServiceConnections() >= 1);
            // Reconnected and asked again, within the one call.
            const RegistryOutcome outcome = registry->knowsSerial("AA", &known);
            QVERIFY2(outcome.done(), outcome.reason.c_str());
            QVERIFY(known);
            // The same again before a write. Two devices in the list show that BB went in and that
            // AA is still there.
            QVERIFY(subject.cluster().closeServiceConnections() >= 1);
            QVERIFY(registry->record(device("BB")).done());
            QVERIFY(registry->list(&devices).done());
            QCOMPARE(devices.size(), size_t(2));
        } else if (scenario == QLatin1String("server refuses connections")) {
            // This turns away new connections only, so those already open have to be closed as
            // well before the registry notices.
            QCOMPARE(subject.cluster().exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(QLatin1String(kDatabase))),
                     QString());
            QVERIFY(subject.cluster().closeServiceConnections() >= 1);
            QElapsedTimer waited;
            waited.start();
            const RegistryOutcome outcome = registry->knowsSerial("AA", &known);
            QVERIFY(waited.elapsed() < 3 * kTimeout.count());
            QCOMPARE(outcome.kind, RegistryOutcome::Kind::Unreachable);
            QVERIFY2(outcome.reason.find("not currently accepting connections") != std::string::npos, outcome.reason.c_str());
            QCOMPARE(subject.cluster().exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(QLatin1String(kDatabase))),
                     QString());
            // The same registry object recovers once connections are accepted again. AA was not
            // recorded in this scenario, so the call succeeds with the answer no.
            QVERIFY(registry->knowsSerial("AA", &known).done());
            QVERIFY(!known);
        } else {
            QFAIL("unknown scenario");
        }
    }

    // Each calling thread has its own connection, and they share what is recorded.
    void threadsShareTheRecords_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
    }

    void threadsShareTheRecords()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        Subject subject(kind, folder.path());
        if (!subject.unavailable().isEmpty())
            QSKIP(qPrintable(subject.unavailable()));
        subject.reset();
        std::string error;
        const std::unique_ptr<DeviceRegistry> registry = subject.open(&error);
        QVERIFY2(registry, error.c_str());
        constexpr int kThreads = 4;
        constexpr int kEach = 25;
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    bool known = false;
                    // Serials such as "3-24" are unique across the threads, so a refusal cannot be
                    // a duplicate and counts as a failure.
                    const std::string serial = std::to_string(t) + "-" + std::to_string(i);
                    // Counted here and checked after the join, because a failed QVERIFY would
                    // return only from the lambda and the test itself would go on.
                    if (!registry->record(device(serial)).done() || !registry->knowsSerial(serial, &known).done() || !known)
                        ++failures;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
        std::vector<DeviceRecord> devices;
        QVERIFY(registry->list(&devices).done());
        // Four threads with 25 records each make 100, so no record was lost between connections.
        QCOMPARE(devices.size(), size_t(kThreads * kEach));
        // Four workers and this thread make five connections. The workers have ended by now, so
        // their connections are expected to stay open beyond the threads that used them.
        if (subject.postgres())
            QCOMPARE(subject.cluster()
                         .exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'vellumora-backend'"))
                         .toInt(),
                     kThreads + 1);
    }
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestDeviceRegistry)
#include "test_device_registry.moc"
