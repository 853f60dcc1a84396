/*
 * Runs two processes of the backend program against one newly created PostgreSQL database and
 * checks over HTTPS that they behave as one service. Setup creates the database and the deployment
 * directory, writes a configuration for each instance, starts both and learns their ports from
 * their logs. The tests then enroll devices, send each step to a chosen instance and compare the
 * answers; some also run the program's commands beside the servers. Both instances share the
 * directory, the database and one OAuth provider, while their output gathers separately in m_logs.
 * Qt Test runs the slots in declaration order, and the last one reads log entries left by the
 * earlier ones.
 */
#include "backend_client.h"
#include "fakes/fake_oauth_provider.h"
#include "postgres_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace backend_client;
using namespace vellumora;

namespace {
// The provider and both configurations get the same id and secret from these constants, so the two
// sides of the token exchange agree.
const QString kClientId = QStringLiteral("fake-client-id");
const QString kClientSecret = QStringLiteral("fake-client-secret-7d1c2e");
const QString kCallback = QStringLiteral("http://localhost:8080/oauth/callback");
constexpr const char *kDatabase = "instances";

// A file that cannot be opened gives the same result as an empty one, so the failure shows only
// later, as an empty key or an empty settings object.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Succeeds only if the file opens, takes every byte and is narrowed to its owner. The last step
// matters for the pgpass file: on Unix, PostgreSQL's client library ignores a password file that
// group or others can access.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size()
           && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
} // namespace

// Two instances of the service on one deployment and one PostgreSQL database, as behind a
// pass-through balancer: any of them serves any step, and a revocation holds on all.
class TestBackendInstances : public QObject
{
    Q_OBJECT

    PostgresFixture m_cluster;
    // Members are destroyed in reverse order, so the directory outlives the processes declared
    // below it that work in it.
    QTemporaryDir m_dir;
    QString m_deployment;
    QString m_apiKey;
    std::unique_ptr<testing::FakeOAuthProvider> m_provider;
    QProcess m_instances[2];
    // Filled in during setup, once an instance has logged the port it got.
    QString m_bases[2];
    // All output so far, kept because QProcess hands out each byte only once.
    QByteArray m_logs[2];

    // Instance 0 uses the file that the init command leaves in the deployment; the one for
    // instance 1 is derived from it in initTestCase.
    QString config(int instance) const
    {
        return QDir(m_deployment).filePath(instance == 0 ? QStringLiteral("backend.json") : QStringLiteral("backend-b.json"));
    }

    Answer call(int instance, const QString &method, const QString &path, const QByteArray &body = {}, const QStringList &headers = {},
                const Identity *identity = nullptr)
    {
        return backend_client::call(m_bases[instance], QDir(m_deployment).filePath(QStringLiteral("ca.pem")), method, path, body, headers,
                                    identity);
    }

    // Sends a new device's enrollment to the given instance with the API key as bearer token, then
    // joins the returned certificate and serial with the key made locally. Fields absent from the
    // answer become empty strings.
    Identity enroll(int instance)
    {
        const auto [body, key] = newDevice();
        const Answer answer = call(instance, QStringLiteral("POST"), QStringLiteral("/device/enroll"), jsonBody(body),
                                   {QStringLiteral("Authorization: Bearer ") + m_apiKey});
        return {answer.json().value(QLatin1String("certificate")).toString().toStdString(), key,
                answer.json().value(QLatin1String("serial")).toString()};
    }

    // Besides starting a sign-in, this serves as the probe for a device's standing: the tests
    // expect 200 for a known device, 403 for a revoked one and 503 while the database is out of
    // reach.
    Answer authorize(int instance, const Identity &device, const QString &verifier)
    {
        return call(instance, QStringLiteral("POST"), QStringLiteral("/oauth/authorize/dropbox"),
                    jsonBody({{"code_verifier", verifier}, {"redirect_uri", kCallback}}), {}, &device);
    }

    // The program run as that instance's operator would, with its configuration and environment.
    QString runCommand(int instance, const QStringList &arguments, int *exitCode)
    {
        QProcess process;
        process.setProcessEnvironment(serviceEnvironment(instance));
        // Error output is merged in, so a test can compare a command's error message as well as
        // its normal output. A crash is reported as -1, distinct from the codes 0 and 1 that the
        // tests expect.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VELLUMORA_BACKEND), arguments);
        process.waitForFinished(60000);
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAll());
    }

    // Neither instance sees the cluster's PGPASSWORD: the first reads its password from the
    // file its configuration names, the second from PGPASSFILE.
    QProcessEnvironment serviceEnvironment(int instance) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // If the variable stayed, PostgreSQL's client library could log in with it, and a
        // connection would no longer show that the password files work.
        environment.remove(QStringLiteral("PGPASSWORD"));
        if (instance == 1)
            environment.insert(QStringLiteral("PGPASSFILE"), QDir(m_deployment).filePath(QStringLiteral("pgpass")));
        return environment;
    }

    // Adds what has arrived since the last call and returns the whole text. It does not wait, so
    // callers first wait for output or poll.
    QByteArray log(int instance)
    {
        m_logs[instance] += m_instances[instance].readAll();
        return m_logs[instance];
    }

private slots:
    void initTestCase()
    {
        // A skip here skips all the tests of the class, so a machine without a usable cluster
        // reports no failures.
        if (!m_cluster.unavailable().isEmpty())
            QSKIP(qPrintable(m_cluster.unavailable()));
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // FORCE ends sessions still open on a database left by an earlier run; an open session
        // would otherwise make the drop fail. An empty result from exec means success.
        QCOMPARE(m_cluster.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(QLatin1String(kDatabase))), QString());
        QCOMPARE(m_cluster.exec(QStringLiteral("CREATE DATABASE %1").arg(QLatin1String(kDatabase))), QString());
        m_deployment = m_dir.filePath(QStringLiteral("deployment"));
        int code = -1;
        const QString output = runCommand(0, {"init", "--dir", m_deployment, "--hostname", "127.0.0.1"}, &code);
        QVERIFY2(code == 0, qPrintable(output));
        // The key goes into a header line, so a line break at the end of the file must not come
        // along.
        m_apiKey = QString::fromLatin1(readAll(QDir(m_deployment).filePath(QStringLiteral("api.key"))).trimmed());
        m_provider = std::make_unique<testing::FakeOAuthProvider>(kClientId, kClientSecret);

        QJsonObject settings = QJsonDocument::fromJson(readAll(config(0))).object();
        // With port 0 the system picks a free port for each instance, so both can share one
        // address and one setting.
        settings[QStringLiteral("listen")] = QJsonObject{{"address", "127.0.0.1"}, {"port", 0}};
        settings[QStringLiteral("database")] = QString::fromStdString(PostgresFixture::url(QLatin1String(kDatabase)));
        // value() returns a copy, so each nested object is changed and then stored back into its
        // parent; without that the edit would be lost.
        QJsonObject files = settings.value(QLatin1String("files")).toObject();
        files[QStringLiteral("database_password")] = QStringLiteral("database.password");
        settings[QStringLiteral("files")] = files;
        QJsonObject limits = settings.value(QLatin1String("limits")).toObject();
        // Keeps the outage test short: it allows each answer less than 5 seconds, which leaves
        // room above this limit of 2.
        limits[QStringLiteral("database_timeout_seconds")] = 2;
        settings[QStringLiteral("limits")] = limits;
        QJsonObject providers = settings.value(QLatin1String("providers")).toObject();
        QJsonObject dropbox = providers.value(QLatin1String("dropbox")).toObject();
        dropbox[QStringLiteral("enabled")] = true;
        dropbox[QStringLiteral("client_id")] = kClientId;
        dropbox[QStringLiteral("client_secret")] = kClientSecret;
        dropbox[QStringLiteral("authorize_url")] = m_provider->authorizeUrl();
        dropbox[QStringLiteral("token_url")] = m_provider->tokenUrl();
        dropbox[QStringLiteral("revoke_url")] = m_provider->revokeUrl(QStringLiteral("dropbox"));
        providers[QStringLiteral("dropbox")] = dropbox;
        settings[QStringLiteral("providers")] = providers;
        QVERIFY(writeFile(config(0), QJsonDocument(settings).toJson()));
        // The second configuration differs from the first only in this entry.
        files[QStringLiteral("database_password")] = QString();
        settings[QStringLiteral("files")] = files;
        QVERIFY(writeFile(config(1), QJsonDocument(settings).toJson()));
        const QByteArray password = QByteArray::fromStdString(PostgresFixture::password());
        QVERIFY(writeFile(QDir(m_deployment).filePath(QStringLiteral("database.password")), password + '\n'));
        // The four wildcards stand for host, port, database and user, so the entry matches
        // whatever connection the instance opens.
        QVERIFY(writeFile(QDir(m_deployment).filePath(QStringLiteral("pgpass")), "*:*:*:*:" + password + '\n'));

        // Needs the three keys in this order on one line, since the dot does not match a line
        // break. From "event":"listening","port":43121,"registry":"postgresql" it captures 43121;
        // a start with another registry does not match and fails the setup.
        const QRegularExpression listening(QStringLiteral("\"event\":\"listening\".*\"port\":(\\d+).*\"registry\":\"postgresql\""));
        for (int instance = 0; instance < 2; ++instance) {
            m_instances[instance].setProcessEnvironment(serviceEnvironment(instance));
            m_instances[instance].setProcessChannelMode(QProcess::MergedChannels);
            m_instances[instance].start(QStringLiteral(VELLUMORA_BACKEND), {"serve", "--config", config(instance)});
            QVERIFY(m_instances[instance].waitForStarted());
            QRegularExpressionMatch match;
            // The wait also ends when the process stops, which saves the full 20 seconds on a
            // failed start. Hence the second check for a match, which tells the two endings apart
            // and prints the log.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             m_instances[instance].waitForReadyRead(100);
                             match = listening.match(QString::fromUtf8(log(instance)));
                             return match.hasMatch() || m_instances[instance].state() != QProcess::Running;
                         },
                         20000)
                         && match.hasMatch(),
                     log(instance).constData());
            m_bases[instance] = QStringLiteral("https://127.0.0.1:%1").arg(match.captured(1));
        }
    }

    void cleanupTestCase()
    {
        // The wait gives each process time to exit by itself, as the QProcess destructor kills one
        // that still runs. For a process that was never started both calls return at once.
        for (QProcess &instance : m_instances) {
            instance.terminate();
            instance.waitForFinished();
        }
        curl_global_cleanup();
    }

    // Enrolled through one instance, signed in and renewed through the other; a state that
    // one instance signed is taken by the other.
    void anyInstanceServesAnyStepOfASignIn()
    {
        const Identity device = enroll(0);
        QVERIFY(!device.serial.isEmpty());
        const QString verifier(64, QLatin1Char('v'));
        const Answer authorized = authorize(1, device, verifier);
        QVERIFY2(authorized.status == 200L, authorized.body.constData());
        const QString code = consent(authorized.json().value(QLatin1String("authorization_url")).toString());
        QVERIFY(!code.isEmpty());
        // The exchange must repeat the verifier given to authorize and hand back the state from
        // its answer.
        const Answer tokens
            = call(1, QStringLiteral("POST"), QStringLiteral("/oauth/token/dropbox"),
                   jsonBody({{"code", code}, {"code_verifier", verifier}, {"state", authorized.json().value(QLatin1String("state"))}}), {},
                   &device);
        QVERIFY2(tokens.status == 200L, tokens.body.constData());
        const QString refresh = tokens.json().value(QLatin1String("refresh_token")).toString();
        QVERIFY(!refresh.isEmpty());
        const Answer renewed = call(1, QStringLiteral("POST"), QStringLiteral("/oauth/token/refresh/dropbox"),
                                    jsonBody({{"refresh_token", refresh}}), {}, &device);
        QVERIFY2(renewed.status == 200L, renewed.body.constData());
        QVERIFY(!renewed.json().value(QLatin1String("access_token")).toString().isEmpty());

        // An authorization code is good for one exchange, so the crossed case needs a second
        // sign-in: state from instance 1, exchange at instance 0.
        const Answer again = authorize(1, device, verifier);
        const QString secondCode = consent(again.json().value(QLatin1String("authorization_url")).toString());
        const Answer exchangedElsewhere
            = call(0, QStringLiteral("POST"), QStringLiteral("/oauth/token/dropbox"),
                   jsonBody({{"code", secondCode}, {"code_verifier", verifier}, {"state", again.json().value(QLatin1String("state"))}}), {},
                   &device);
        QVERIFY2(exchangedElsewhere.status == 200L, exchangedElsewhere.body.constData());
    }

    // Revoked with the command beside the running instances: both refuse the device on its
    // next request, the other devices carry on, and the list shows when.
    void aRevocationHoldsOnEveryInstance()
    {
        const Identity revoked = enroll(0);
        const Identity kept = enroll(1);
        const QString verifier(64, QLatin1Char('r'));
        // Shows that both instances accepted the device beforehand, so the later 403 comes from
        // the revocation. An instance that went on using a remembered acceptance would fail below.
        for (int instance = 0; instance < 2; ++instance)
            QCOMPARE(authorize(instance, revoked, verifier).status, 200L);
        int code = -1;
        // The serial is passed in lower case, yet the output must show it as enrolled, so the
        // command has to match it regardless of case.
        const QString output = runCommand(0, {"devices", "revoke", revoked.serial.toLower(), "--config", config(0)}, &code);
        QVERIFY2(code == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("revoked ") + revoked.serial), qPrintable(output));
        for (int instance = 0; instance < 2; ++instance) {
            const Answer refused = authorize(instance, revoked, verifier);
            QCOMPARE(refused.status, 403L);
            QVERIFY2(QString::fromUtf8(refused.body).contains(QLatin1String("not known to this service")), refused.body.constData());
            QCOMPARE(authorize(instance, kept, verifier).status, 200L);
        }
        // Listed with the other instance's configuration, so the revocation must have reached the
        // shared database.
        const QString listing = runCommand(1, {"devices", "list", "--config", config(1)}, &code);
        QCOMPARE(code, 0);
        const QStringList lines = listing.split(QLatin1Char('\n'));
        // The tab belongs to the match, so serial AB does not find the row of ABCD. An unlisted
        // serial gives an empty list, which fails the comparisons below.
        const auto rowOf = [&lines](const QString &serial) {
            for (const QString &line : lines) {
                if (line.startsWith(serial + QLatin1Char('\t')))
                    return line.split(QLatin1Char('\t'));
            }
            return QStringList();
        };
        // A row has eight tab-separated columns. The last, at index 7, holds the revocation time,
        // starting with the century of its year, or a dash for a device still accepted.
        QCOMPARE(rowOf(revoked.serial).size(), 8);
        QVERIFY(rowOf(revoked.serial).last().startsWith(QLatin1String("20")));
        QCOMPARE(rowOf(kept.serial).value(7), QStringLiteral("-"));
        QCOMPARE(runCommand(0, {"devices", "revoke", "ABCDEF", "--config", config(0)}, &code).trimmed(),
                 QStringLiteral("vellumora-backend: no device has the serial ABCDEF"));
        QCOMPARE(code, 1);
    }

    // While the database refuses connections, the steps that need it answer 503 at once
    // with a short reason and the rest answer as ever; then they go on by themselves.
    void aDatabaseOutageAnswers503AndPasses()
    {
        const Identity device = enroll(0);
        const QString verifier(64, QLatin1Char('o'));
        // This stops only new connections, and open sessions live on, so they are closed next. In
        // the opposite order an instance could reconnect in between.
        QCOMPARE(m_cluster.exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(QLatin1String(kDatabase))), QString());
        // At least two, as each instance is expected to hold a connection of its own.
        QVERIFY(m_cluster.closeServiceConnections() >= 2);
        for (int instance = 0; instance < 2; ++instance) {
            QElapsedTimer waited;
            waited.start();
            const Answer unavailable = authorize(instance, device, verifier);
            QVERIFY(waited.elapsed() < 5000);
            QCOMPARE(unavailable.status, 503L);
            QCOMPARE(QString::fromUtf8(unavailable.body), QStringLiteral("the device registry cannot be reached: try again shortly"));
            QCOMPARE(call(instance, QStringLiteral("GET"), QStringLiteral("/healthz")).status, 200L);
        }
        QCOMPARE(m_cluster.exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(QLatin1String(kDatabase))), QString());
        // There is no retry here: the first request to each instance after the outage must already
        // succeed, without a restart.
        for (int instance = 0; instance < 2; ++instance)
            QCOMPARE(authorize(instance, device, verifier).status, 200L);
        // Log output arrives through a pipe and may lag behind the answers, so the check is
        // repeated for a while, fetching new output each time.
        QTRY_VERIFY(log(0).contains("\"event\":\"registry unreachable\""));
    }

    void zzThePasswordNeverReachesTheLog()
    {
        const QByteArray password = QByteArray::fromStdString(PostgresFixture::password());
        // An empty password would be found in any log, so this check makes that case fail with a
        // clear cause.
        QVERIFY(!password.isEmpty());
        for (int instance = 0; instance < 2; ++instance) {
            m_instances[instance].waitForReadyRead(200);
            // Proves that the log holds request entries, as the absence of the password from an
            // empty log would mean nothing.
            QVERIFY(log(instance).contains("\"route\":\"/oauth/authorize/dropbox\""));
            QVERIFY(!log(instance).contains(password));
        }
    }
};

// Provides a main() with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(TestBackendInstances)
#include "test_backend_instances.moc"
