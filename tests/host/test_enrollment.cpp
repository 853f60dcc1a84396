#include "fakes/backend_deployment.h"
#include "fakes/fake_oauth_provider.h"
#include "fakes/scripted_http_server.h"
#include "host_fixture.h"
#include "oauth/oauth_callback_server.h"
#include "oauth/backend_oauth_proxy.h"
#include "enrollment/certificate_expiry.h"
#include "enrollment/certificate_store.h"
#include "enrollment/device_identity.h"
#include "enrollment/enrollment_commands.h"
#include "pki/certificates.h"
#include "secrets/secret_box.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QUrlQuery>

#include <openssl/x509.h>

#include <sys/stat.h>

using namespace vellumora;
using testing::callCommand;
using testing::CallResult;

namespace {
const QString kServiceDomain = QStringLiteral("devices.vellumora.app");

// What the host needs of a backend: where it is, its service domain, the authority to trust
// and the key that lets a device enroll.
endpoints::BackendSettings backendAt(const QString &baseUrl, const QString &serviceDomain, const QString &caFile, const QString &apiKey)
{
    endpoints::BackendSettings settings;
    settings.baseUrl = baseUrl;
    settings.serviceDomain = serviceDomain;
    settings.extraCaFile = caFile;
    settings.apiKey = apiKey;
    return settings;
}

// One installation of the host's enrollment side: its data folder, identity and store.
struct Device
{
    explicit Device(endpoints::BackendSettings settings, QString storePath = {})
          : identity(dir.path()),
            store(storePath.isEmpty() ? QDir(dir.path()).filePath(QLatin1String(host::CertificateStore::kFileName)) : storePath,
                  std::make_shared<ui::SecretBox>(QByteArray(32, 'k'))),
            bridge(std::make_unique<host::AsyncRuntime>(2))
    {
        host::registerEnrollmentCommands(bridge, {identity, store, settings, [this] { return now; }});
        host::registerBackendOAuthCommands(bridge, store, settings);
    }

    QString storePath() const { return QDir(dir.path()).filePath(QLatin1String(host::CertificateStore::kFileName)); }

    QTemporaryDir dir;
    host::DeviceIdentity identity;
    host::CertificateStore store;
    QDateTime now = QDateTime::currentDateTimeUtc();
    host::CommandBridge bridge; // last: it stops before what its commands use
};

QJsonObject enrollArguments(const QString &backendUrl, const QStringList &pins)
{
    return {{"backendUrl", backendUrl}, {"certificatePins", QJsonArray::fromStringList(pins)}};
}

QString subjectOf(const QString &certificatePem)
{
    const pki::Certificate certificate = pki::readCertificatePem(certificatePem.toStdString());
    if (!certificate)
        return QString();
    char *line = X509_NAME_oneline(X509_get_subject_name(certificate.get()), nullptr, 0);
    const QString subject = QString::fromUtf8(line);
    OPENSSL_free(line);
    return subject;
}

// The lines in this order, each somewhere after the previous one.
bool linesInOrder(const QString &log, const QStringList &lines)
{
    qsizetype from = 0;
    for (const QString &line : lines) {
        from = log.indexOf(line, from);
        if (from < 0) {
            qWarning().noquote() << "missing or out of order:" << line << "\nin:\n" << log;
            return false;
        }
        from += line.size();
    }
    return true;
}
} // namespace

class TestEnrollment : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    std::unique_ptr<testing::FakeOAuthProvider> m_provider;
    testing::BackendDeployment m_backend;
    QString m_everything; // all the host printed, to look for secrets at the end
    QStringList m_secrets;

    endpoints::BackendSettings settings() const
    {
        return backendAt(m_backend.baseUrl(), kServiceDomain, m_backend.caFile(), m_backend.apiKey());
    }
    QStringList pins() const { return {m_backend.primaryPin(), m_backend.backupPin()}; }

    CallResult call(Device &device, const QString &name, const QJsonObject &arguments = {})
    {
        CallResult result = callCommand(device.bridge, name, arguments);
        m_everything += result.log;
        return result;
    }

    int requestsTo(const QString &route) { return int(m_backend.output().count(QStringLiteral("\"route\":\"%1\"").arg(route).toUtf8())); }

    // The provider's sign-in page consents at once; returns the code it sends back.
    static QString consent(const QString &authorizationUrl)
    {
        QTcpSocket socket;
        const QUrl address(authorizationUrl);
        socket.connectToHost(address.host(), quint16(address.port()));
        if (!socket.waitForConnected(5000))
            return QString();
        socket.write("GET " + address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                     + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
        const QRegularExpressionMatch location
            = QRegularExpression(QStringLiteral("(?i)location: ([^\r\n]+)")).match(QString::fromUtf8(answer));
        return QUrlQuery(QUrl(location.captured(1))).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    }

private slots:
    void initTestCase()
    {
        m_provider = std::make_unique<testing::FakeOAuthProvider>(testing::BackendDeployment::kClientId,
                                                                  testing::BackendDeployment::kClientSecret);
        const QString problem = m_backend.start(m_work.filePath(QStringLiteral("backend")), m_provider.get());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(!m_backend.primaryPin().isEmpty() && !m_backend.backupPin().isEmpty());
        m_secrets << testing::BackendDeployment::kClientSecret << m_backend.apiKey();
    }

    void cleanupTestCase()
    {
        m_backend.stop();
        // Nothing secret in anything the host printed during these runs.
        for (const QString &secret : std::as_const(m_secrets)) {
            if (!secret.isEmpty())
                QVERIFY2(!m_everything.contains(secret),
                         qPrintable(QStringLiteral("the log holds a secret of %1 characters").arg(secret.size())));
        }
        for (const QString &secret : m_provider->issuedSecrets())
            QVERIFY2(!m_everything.contains(secret), "the log holds a token or code");
        QVERIFY(!m_everything.contains(QStringLiteral("PRIVATE KEY")));
    }

    void theDeviceIdIsAVersion4UuidKeptBetweenRuns()
    {
        QTemporaryDir dir;
        const host::DeviceIdentity first(dir.path());
        QVERIFY(pki::isLowerCaseUuidV4(first.deviceId().toStdString()));
        QCOMPARE(first.deviceId().size(), 36);
        QCOMPARE(first.deviceId()[14], QLatin1Char('4'));
        QCOMPARE(host::DeviceIdentity(dir.path()).deviceId(), first.deviceId());
        QVERIFY(host::DeviceIdentity::newDeviceId() != host::DeviceIdentity::newDeviceId());
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(QDir(dir.path()).filePath(QStringLiteral("device-id"))).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);

        QFile damaged(QDir(dir.path()).filePath(QStringLiteral("device-id")));
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not-a-uuid\n");
        damaged.close();
        const host::DeviceIdentity renewed(dir.path());
        QVERIFY(pki::isLowerCaseUuidV4(renewed.deviceId().toStdString()));
        QCOMPARE(host::DeviceIdentity(dir.path()).deviceId(), renewed.deviceId());
    }

    void withNothingStoredTheDeviceIsNotEnrolled()
    {
        Device device(settings());
        const CallResult info = call(device, QStringLiteral("get_desktop_device_info"));
        QCOMPARE(info.object(), (QJsonObject{{"device_id", device.identity.deviceId()},
                                             {"platform", "desktop"},
                                             {"device_model", "Desktop"},
                                             {"os_version", "unknown"},
                                             {"has_certificate", false}}));
        QVERIFY2(info.log.contains(QStringLiteral("📱 [Host Command] get_desktop_device_info called")), qPrintable(info.log));

        const CallResult status = call(device, QStringLiteral("check_enrollment_status"));
        QCOMPARE(status.object(), (QJsonObject{{"success", true},
                                               {"enrolled", false},
                                               {"device_id", device.identity.deviceId()},
                                               {"already_enrolled", false},
                                               {"certificate_expires_at", QJsonValue::Null},
                                               {"error", QJsonValue::Null}}));
        QVERIFY(linesInOrder(status.log, {"🔍 [Host Command] check_enrollment_status called", "🔍 Checking enrollment status...",
                                          "ℹ️  Device is not enrolled"}));
    }

    void enrollmentStoresASealedRecordAndTheStatusReportsIt()
    {
        Device device(settings());
        const int before = requestsTo(QStringLiteral("/device/enroll"));
        const CallResult enrolled = call(device, QStringLiteral("enroll_desktop_device"), enrollArguments(m_backend.baseUrl(), pins()));
        QVERIFY2(enrolled.outcome.ok(), qPrintable(enrolled.error()));
        const QJsonObject result = enrolled.object();
        QCOMPARE(result.value(QLatin1String("success")), QJsonValue(true));
        QCOMPARE(result.value(QLatin1String("enrolled")), QJsonValue(true));
        QCOMPARE(result.value(QLatin1String("device_id")).toString(), device.identity.deviceId());
        QCOMPARE(result.value(QLatin1String("already_enrolled")), QJsonValue(false));
        QCOMPARE(result.value(QLatin1String("error")), QJsonValue(QJsonValue::Null));
        const QString expiresAt = result.value(QLatin1String("certificate_expires_at")).toString();
        QVERIFY(std::holds_alternative<QDateTime>(host::parseRfc3339(expiresAt)));
        QCOMPARE(requestsTo(QStringLiteral("/device/enroll")), before + 1);
        QVERIFY(linesInOrder(enrolled.log, {"🚀 [Host Command] enroll_desktop_device called",
                                            "   Backend URL: " + m_backend.baseUrl(),
                                            "   Certificate Pins: [\"" + pins()[0] + "\", \"" + pins()[1] + "\"]",
                                            "🚀 Starting device enrollment...",
                                            "🔍 Checking enrollment status...",
                                            "ℹ️  Device is not enrolled",
                                            "📱 Device Information:",
                                            "   Device ID: " + device.identity.deviceId(),
                                            "   Platform: desktop",
                                            "   Model: Desktop",
                                            "   OS Version: unknown",
                                            "🔑 Generating CSR for device: " + device.identity.deviceId(),
                                            "✅ CSR generated successfully",
                                            "   CSR length: ",
                                            "   Key length: ",
                                            "📤 Sending enrollment request to backend...",
                                            "🔐 Creating HTTP client with certificate pinning...",
                                            "   Pins: [\"",
                                            "✅ HTTP client created with pinning",
                                            "📥 Response status: 200 OK",
                                            "✅ Enrollment successful!",
                                            "   Serial: ",
                                            "   Issued: ",
                                            "   Expires: " + expiresAt,
                                            "✅ Certificate stored securely"}));

        // The record: the certificate names this device; the key is sealed and the file private.
        const auto loaded = device.store.load();
        QVERIFY(std::holds_alternative<host::EnrollmentRecord>(loaded));
        const host::EnrollmentRecord &record = std::get<host::EnrollmentRecord>(loaded);
        QCOMPARE(subjectOf(record.certificatePem),
                 QStringLiteral("/CN=Vellumora Desktop %1/O=Vellumora/OU=Desktop-desktop").arg(device.identity.deviceId()));
        QVERIFY(record.privateKeyPem.startsWith(QLatin1String("-----BEGIN PRIVATE KEY-----")));
        QCOMPARE(record.pins, pins());
        QFile file(device.storePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        QVERIFY(!onDisk.contains("PRIVATE KEY"));
        QVERIFY(!onDisk.contains(record.privateKeyPem.mid(40, 40).toUtf8()));
        struct stat status
        {};
        QCOMPARE(::stat(QFile::encodeName(device.storePath()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0600));

        const CallResult checked = call(device, QStringLiteral("check_enrollment_status"));
        QCOMPARE(checked.object(), (QJsonObject{{"success", true},
                                                {"enrolled", true},
                                                {"device_id", device.identity.deviceId()},
                                                {"already_enrolled", false},
                                                {"certificate_expires_at", expiresAt},
                                                {"error", QJsonValue::Null}}));
        QCOMPARE(call(device, QStringLiteral("get_desktop_device_info")).object().value(QLatin1String("has_certificate")),
                 QJsonValue(true));

        // Valid: nothing is sent and the status comes back as it is.
        const CallResult again = call(device, QStringLiteral("enroll_desktop_device"), enrollArguments(m_backend.baseUrl(), pins()));
        QCOMPARE(again.object(), checked.object());
        QVERIFY2(again.log.contains(QStringLiteral("✅ Device already enrolled and certificate is valid")), qPrintable(again.log));
        QCOMPARE(requestsTo(QStringLiteral("/device/enroll")), before + 1);

        // Expired: enrolls again with a new certificate.
        device.now = QDateTime::currentDateTimeUtc().addYears(5);
        const CallResult renewed = call(device, QStringLiteral("enroll_desktop_device"), enrollArguments(m_backend.baseUrl(), pins()));
        QVERIFY2(renewed.outcome.ok(), qPrintable(renewed.error()));
        QCOMPARE(requestsTo(QStringLiteral("/device/enroll")), before + 2);
        QVERIFY(std::get<host::EnrollmentRecord>(device.store.load()).serial != record.serial);

        const CallResult removed = call(device, QStringLiteral("unenroll_desktop_device"));
        QVERIFY(removed.outcome.ok());
        QVERIFY(removed.outcome.value().isNull());
        QVERIFY(linesInOrder(removed.log, {"🗑️  [Host Command] unenroll_desktop_device called", "🗑️  Unenrolling device..."}));
        QCOMPARE(call(device, QStringLiteral("check_enrollment_status")).object().value(QLatin1String("enrolled")), QJsonValue(false));
        QVERIFY(call(device, QStringLiteral("unenroll_desktop_device")).outcome.ok()); // nothing left to remove
    }

    void anUnreadableStoredExpiryEndsTheEnrollment()
    {
        Device device(settings());
        QVERIFY(
            !device.store.store({device.identity.deviceId(), "desktop", "-----BEGIN CERTIFICATE-----", "key", "01", "next week", pins()}));
        const CallResult result = call(device, QStringLiteral("enroll_desktop_device"), enrollArguments(m_backend.baseUrl(), pins()));
        QCOMPARE(result.error(), QStringLiteral("Invalid date format: input is not an RFC 3339 date-time"));
    }

    void failedEnrollmentsEndWithTheirTextAndStoreNothing_data()
    {
        QTest::addColumn<QString>("serviceDomain");
        QTest::addColumn<QString>("backendUrl"); // "" for the reference backend
        QTest::addColumn<QStringList>("pins"); // empty for the backend's own
        QTest::addColumn<QString>("expected"); // a regular expression
        QTest::addColumn<bool>("reachesTheBackend");

        QTest::newRow("the backend refuses the request") << QStringLiteral("elsewhere.example") << QString() << QStringList()
                                                         << QStringLiteral("^Enrollment failed with status 400 Bad Request: .+") << true;
        QTest::newRow("pins of another authority")
            << kServiceDomain << QString() << QStringList{QString::fromLatin1(QByteArray(32, 'x').toBase64())}
            << QStringLiteral("^Failed to send enrollment request: the server's certificate chain holds none of the pinned keys$") << false;
        QTest::newRow("a pin that is no digest")
            << kServiceDomain << QString() << QStringList{QStringLiteral("abc")}
            << QStringLiteral("^Failed to create HTTP client: the pin \"abc\" is not a base64 SHA-256 digest$") << false;
        QTest::newRow("no pins") << kServiceDomain << QString() << QStringList{QString()}
                                 << QStringLiteral("^Failed to create HTTP client: the pin \"\" is not a base64 SHA-256 digest$") << false;
        QTest::newRow("plain http") << kServiceDomain << QStringLiteral("http://127.0.0.1:1") << QStringList()
                                    << QStringLiteral("^Failed to send enrollment request: .*(?i)protocol.*") << false;
        QTest::newRow("nobody listening") << kServiceDomain << QStringLiteral("https://127.0.0.1:1") << QStringList()
                                          << QStringLiteral("^Failed to send enrollment request: .+") << false;
    }

    void failedEnrollmentsEndWithTheirTextAndStoreNothing()
    {
        QFETCH(QString, serviceDomain);
        QFETCH(QString, backendUrl);
        QFETCH(QStringList, pins);
        QFETCH(QString, expected);
        QFETCH(bool, reachesTheBackend);
        endpoints::BackendSettings chosen = settings();
        chosen.serviceDomain = serviceDomain;
        Device device(chosen);
        const int before = requestsTo(QStringLiteral("/device/enroll"));
        const CallResult result
            = call(device, QStringLiteral("enroll_desktop_device"),
                   enrollArguments(backendUrl.isEmpty() ? m_backend.baseUrl() : backendUrl, pins.isEmpty() ? this->pins() : pins));
        QVERIFY2(QRegularExpression(expected).match(result.error()).hasMatch(), qPrintable(result.error()));
        QCOMPARE(requestsTo(QStringLiteral("/device/enroll")), before + (reachesTheBackend ? 1 : 0));
        QVERIFY(!QFile::exists(device.storePath()));
        QVERIFY(!result.log.contains(QStringLiteral("✅ Enrollment successful!")));
    }

    // A backend of our own making, to answer what the reference one never does.
    void unusualAnswersEndWithTheirTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // the whole text, or its beginning when it ends in "…"

        QTest::newRow("a refused request") << 400 << QByteArray("bad csr")
                                           << QStringLiteral("Enrollment failed with status 400 Bad Request: bad csr");
        QTest::newRow("an error body that is no text")
            << 500 << QByteArray("\xff\xfe") << QStringLiteral("Enrollment failed with status 500 Internal Server Error: Unknown error");
        QTest::newRow("success without expires_at")
            << 201 << QByteArray("{\"certificate\": \"c\", \"serial\": \"1\", \"issued_at\": \"now\"}")
            << QStringLiteral("Failed to parse enrollment response: missing member `expires_at`");
        QTest::newRow("success with a number for a text")
            << 200 << QByteArray("{\"certificate\": \"c\", \"serial\": 1, \"issued_at\": \"a\", \"expires_at\": \"b\"}")
            << QStringLiteral("Failed to parse enrollment response: member `serial` is not a string");
        QTest::newRow("success that is no JSON") << 200 << QByteArray("<html>") << QStringLiteral("Failed to parse enrollment response: …");
    }

    void unusualAnswersEndWithTheirTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        const pki::Key caKey = pki::generateP256Key();
        const pki::Certificate ca = pki::makeCaCertificate(caKey.get(), "Scripted backend CA", 2);
        const pki::Key serverKey = pki::generateP256Key();
        const pki::Certificate serverCertificate = pki::makeServerCertificate(ca.get(), caKey.get(), serverKey.get(), {"127.0.0.1"}, 2);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(pki::certificatePem(serverCertificate.get()))));
        tls.setPrivateKey(QSslKey(QByteArray::fromStdString(pki::privateKeyPem(serverKey.get())), QSsl::Ec));
        testing::ScriptedHttpServer backend(tls);
        backend.setAnswer({status, body, "text/plain"});
        QTemporaryDir dir;
        const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
        QFile file(caFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(pki::certificatePem(ca.get())));
        file.close();

        Device device(backendAt(backend.baseUrl(), kServiceDomain, caFile, QStringLiteral("scripted-backend-key")));
        const CallResult result = call(device, QStringLiteral("enroll_desktop_device"),
                                       enrollArguments(backend.baseUrl(), {QString::fromStdString(pki::spkiPinBase64(ca.get()))}));
        if (expected.endsWith(QChar(0x2026)))
            QVERIFY2(result.error().startsWith(expected.chopped(1)), qPrintable(result.error()));
        else
            QCOMPARE(result.error(), expected);
        QCOMPARE(backend.requests().size(), 1);
        const QJsonObject sent = QJsonDocument::fromJson(backend.requests().first().body).object();
        QCOMPARE(QJsonDocument::fromJson(backend.requests().first().body).object().keys().size(), 5);
        QCOMPARE(backend.requests().first().body.left(8), QByteArray("{\"csr\":\""));
        QCOMPARE(sent.value(QLatin1String("device_id")).toString(), device.identity.deviceId());
        QCOMPARE(backend.requests().first().headers.value("content-type"), QByteArray("application/json"));
        QVERIFY(linesInOrder(result.log, {"📥 Response status: " + QString::number(status)}));
        QVERIFY(!QFile::exists(device.storePath()));
    }

    void aStoreThatRefusesTheRecordEndsTheEnrollmentAfterItsSuccessLines()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Device device(settings(), dir.filePath(QStringLiteral("not-a-folder/device-certificate.json")));
        const CallResult result = call(device, QStringLiteral("enroll_desktop_device"), enrollArguments(m_backend.baseUrl(), pins()));
        QVERIFY2(result.error().startsWith(QLatin1String("Failed to store certificate: cannot write ")), qPrintable(result.error()));
        QVERIFY(linesInOrder(result.log, {"✅ Enrollment successful!", "   Serial: ", "   Issued: ", "   Expires: "}));
        QVERIFY(!result.log.contains(QStringLiteral("✅ Certificate stored securely")));
    }

    void theExpiryTestReadsRfc3339_data()
    {
        QTest::addColumn<QString>("expiresAt");
        QTest::addColumn<QString>("expected"); // "expired", "valid" or the error

        QTest::newRow("past, UTC") << QStringLiteral("2020-01-01T00:00:00Z") << QStringLiteral("expired");
        QTest::newRow("future, UTC") << QStringLiteral("2030-01-01T00:00:00Z") << QStringLiteral("valid");
        QTest::newRow("no zone reads as UTC: one second before now") << QStringLiteral("2027-06-01T11:59:59") << QStringLiteral("expired");
        QTest::newRow("no zone reads as UTC: one second after now") << QStringLiteral("2027-06-01T12:00:01") << QStringLiteral("valid");
        QTest::newRow("an offset moves the instant") << QStringLiteral("2027-06-01T13:00:01+02:00") << QStringLiteral("expired");
        QTest::newRow("fractions of a second") << QStringLiteral("2027-06-01T12:00:00.123456Z") << QStringLiteral("valid");
        QTest::newRow("lower-case separators") << QStringLiteral("2027-06-01t12:00:01z") << QStringLiteral("valid");
        QTest::newRow("a date alone") << QStringLiteral("2030-01-01")
                                      << QStringLiteral("Invalid date format: input is not an RFC 3339 date-time");
        QTest::newRow("empty") << QString() << QStringLiteral("Invalid date format: input is not an RFC 3339 date-time");
        QTest::newRow("month 13") << QStringLiteral("2030-13-01T00:00:00Z") << QStringLiteral("Invalid date format: input is out of range");
    }

    void theExpiryTestReadsRfc3339()
    {
        QFETCH(QString, expiresAt);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2027, 6, 1), QTime(12, 0), Qt::UTC);
        const std::variant<bool, QString> expired = host::hasExpired(expiresAt, now);
        const QString verdict = std::holds_alternative<QString>(expired) ? std::get<QString>(expired)
                                : std::get<bool>(expired)                ? QStringLiteral("expired")
                                                                         : QStringLiteral("valid");
        QCOMPARE(verdict, expected);
    }

    void theProxyCommandsFailBeforeAnyConnectionWithoutARecord()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&listener, &QTcpServer::newConnection, this, [&connections] { ++connections; });
        endpoints::BackendSettings nowhere = settings();
        nowhere.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(listener.serverPort());
        Device device(nowhere);

        const CallResult authorized
            = call(device, QStringLiteral("backend_oauth_authorize"),
                   {{"provider", "dropbox"}, {"codeVerifier", "v"}, {"redirectUri", "http://localhost:8080/oauth/callback"}});
        QCOMPARE(authorized.error(), QStringLiteral("Failed to retrieve certificate: no certificate is stored for this device"));
        QCOMPARE(authorized.log.trimmed().split(QLatin1Char('\n')),
                 (QStringList{"🔐 [Backend OAuth] Requesting authorization URL from backend with mTLS", "   Provider: dropbox",
                              "   Redirect URI: http://localhost:8080/oauth/callback"}));
        const CallResult exchanged = call(device, QStringLiteral("backend_oauth_token_exchange"),
                                          {{"provider", "dropbox"}, {"code", "c"}, {"codeVerifier", "v"}, {"state", "s"}});
        QCOMPARE(exchanged.error(), QStringLiteral("Failed to load certificate: no certificate is stored for this device"));
        QCOMPARE(exchanged.log.trimmed().split(QLatin1Char('\n')),
                 (QStringList{"🔄 Backend OAuth token exchange for provider: dropbox", "📜 Loading client certificate from Keychain..."}));
        const CallResult renewed = call(device, QStringLiteral("backend_oauth_refresh"), {{"provider", "dropbox"}, {"refreshToken", "r"}});
        QCOMPARE(renewed.error(), QStringLiteral("Failed to load certificate: no certificate is stored for this device"));
        const CallResult revoked = call(device, QStringLiteral("backend_oauth_revoke"), {{"provider", "dropbox"}, {"token", "t"}});
        QCOMPARE(revoked.error(), QStringLiteral("Failed to load certificate: no certificate is stored for this device"));
        QTest::qWait(100);
        QCOMPARE(connections, 0);
    }

    void anEnrolledDeviceSignsInThroughMutualTls()
    {
        Device device(settings());
        QVERIFY(call(device, QStringLiteral("enroll_desktop_device"), enrollArguments(m_backend.baseUrl(), pins())).outcome.ok());
        const QString verifier(43, QLatin1Char('w'));
        m_secrets << verifier;
        const CallResult authorized
            = call(device, QStringLiteral("backend_oauth_authorize"),
                   {{"provider", "dropbox"}, {"codeVerifier", verifier}, {"redirectUri", "http://localhost:8080/oauth/callback"}});
        QVERIFY2(authorized.outcome.ok(), qPrintable(authorized.error()));
        QVERIFY(linesInOrder(authorized.log, {"📥 Response status: 200 OK", "✅ Authorization URL received from backend"}));
        const QString state = authorized.object().value(QLatin1String("state")).toString();
        const QString code = consent(authorized.object().value(QLatin1String("authorization_url")).toString());
        QVERIFY(!state.isEmpty() && !code.isEmpty());
        m_secrets << state;

        const CallResult exchanged = call(device, QStringLiteral("backend_oauth_token_exchange"),
                                          {{"provider", "dropbox"}, {"code", code}, {"codeVerifier", verifier}, {"state", state}});
        QVERIFY2(exchanged.outcome.ok(), qPrintable(exchanged.error()));
        const QJsonObject tokens = exchanged.object();
        QVERIFY(!tokens.value(QLatin1String("access_token")).toString().isEmpty());
        QVERIFY(!tokens.value(QLatin1String("refresh_token")).toString().isEmpty());
        QVERIFY(linesInOrder(exchanged.log,
                             {"🔄 Backend OAuth token exchange for provider: dropbox", "📜 Loading client certificate from Keychain...",
                              "📥 Response status: 200 OK", "📄 Response body: ", "members: access_token", "✅ Token exchange successful"}));

        const CallResult renewed = call(device, QStringLiteral("backend_oauth_refresh"),
                                        {{"provider", "dropbox"}, {"refreshToken", tokens.value(QLatin1String("refresh_token"))}});
        QVERIFY2(renewed.outcome.ok(), qPrintable(renewed.error()));
        const QString renewedAccess = renewed.object().value(QLatin1String("access_token")).toString();
        QVERIFY(!renewedAccess.isEmpty() && renewedAccess != tokens.value(QLatin1String("access_token")).toString());
        QVERIFY(linesInOrder(renewed.log, {"🔄 Backend OAuth token refresh for provider: dropbox", "📥 Response status: 200 OK",
                                           "📄 Response body: ", "✅ Token refresh successful"}));
        const CallResult refused
            = call(device, QStringLiteral("backend_oauth_refresh"), {{"provider", "dropbox"}, {"refreshToken", "not-issued"}});
        QVERIFY2(refused.error().startsWith(QLatin1String("Backend returned error: 502 Bad Gateway - ")), qPrintable(refused.error()));

        // Revoking the renewed token ends the whole sign-in at the provider; a second try is refused.
        const CallResult revoked
            = call(device, QStringLiteral("backend_oauth_revoke"), {{"provider", "dropbox"}, {"token", renewedAccess}});
        QVERIFY2(revoked.outcome.ok(), qPrintable(revoked.error()));
        QVERIFY(linesInOrder(revoked.log,
                             {"🔐 Backend OAuth token revocation for provider: dropbox", "📥 Response status: 200 OK", "✅ Token revoked"}));
        QVERIFY(m_provider->isRevoked(tokens.value(QLatin1String("refresh_token")).toString()));
        const CallResult again = call(device, QStringLiteral("backend_oauth_revoke"), {{"provider", "dropbox"}, {"token", renewedAccess}});
        QVERIFY2(again.error().startsWith(QLatin1String("Backend returned error: 502 Bad Gateway - the provider refused the revocation")),
                 qPrintable(again.error()));

        // A code is good for one exchange: the backend's refusal comes back whole.
        const CallResult replayed = call(device, QStringLiteral("backend_oauth_token_exchange"),
                                         {{"provider", "dropbox"}, {"code", code}, {"codeVerifier", verifier}, {"state", state}});
        QVERIFY2(replayed.error().startsWith(QLatin1String("Backend returned error: 502 Bad Gateway - ")), qPrintable(replayed.error()));

        const CallResult unknown
            = call(device, QStringLiteral("backend_oauth_authorize"),
                   {{"provider", "../device/enroll"}, {"codeVerifier", verifier}, {"redirectUri", "http://localhost:8080/oauth/callback"}});
        QVERIFY2(unknown.error().startsWith(QLatin1String("Backend returned error 404 Not Found: ")), qPrintable(unknown.error()));
    }

    // What a sign-in does, with a browser that follows every redirect: enrollment, the
    // authorisation address, the provider's consent, the callback server's event, the exchange.
    void theWholeSignInRunsOnLoopback()
    {
        Device device(settings());
        host::OAuthCallbackServer callbackServer(device.bridge);
        host::registerOAuthCallbackCommands(device.bridge, callbackServer);
        QJsonObject delivered;
        device.bridge.subscribe(QStringLiteral("oauth-callback"),
                                [&delivered](const QJsonValue &payload) { delivered = payload.toObject(); });

        QVERIFY(call(device, QStringLiteral("enroll_desktop_device"), enrollArguments(m_backend.baseUrl(), pins())).outcome.ok());
        QVERIFY(call(device, QStringLiteral("start_oauth_callback_server")).outcome.ok());
        const QString verifier(64, QLatin1Char('q'));
        m_secrets << verifier;
        const CallResult authorized
            = call(device, QStringLiteral("backend_oauth_authorize"),
                   {{"provider", "googledrive"}, {"codeVerifier", verifier}, {"redirectUri", "http://localhost:8080/oauth/callback"}});
        QVERIFY2(authorized.outcome.ok(), qPrintable(authorized.error()));

        testing::StdoutCapture callbackLog; // the callback server's lines
        QProcess browser;
        browser.start(QStringLiteral("curl"),
                      {"-sSL", "--max-time", "30", authorized.object().value(QLatin1String("authorization_url")).toString()});
        QVERIFY(QTest::qWaitFor([&delivered] { return !delivered.isEmpty(); }, 20000));
        const QString state = delivered.value(QLatin1String("state")).toString();
        QCOMPARE(state, authorized.object().value(QLatin1String("state")).toString());
        m_secrets << state;

        const CallResult exchanged = call(
            device, QStringLiteral("backend_oauth_token_exchange"),
            {{"provider", "googledrive"}, {"code", delivered.value(QLatin1String("code"))}, {"codeVerifier", verifier}, {"state", state}});
        QVERIFY2(exchanged.outcome.ok(), qPrintable(exchanged.error()));
        // The browser hears of the sign-in only once it has ended.
        QCOMPARE(browser.state(), QProcess::Running);
        QVERIFY(call(device, QStringLiteral("finish_oauth_callback"), {{"outcome", "succeeded"}}).outcome.ok());
        QTRY_COMPARE_WITH_TIMEOUT(browser.state(), QProcess::NotRunning, 30000);
        const QByteArray page = browser.readAllStandardOutput();
        QVERIFY2(browser.exitCode() == 0, browser.readAllStandardError().constData());
        QVERIFY(page.contains("Authorization Successful!"));
        m_everything += callbackLog.finish();
        QVERIFY(m_everything.contains(QStringLiteral("oauth-callback event emitted")));
        QVERIFY(!exchanged.object().value(QLatin1String("access_token")).toString().isEmpty());
    }

    // The service issues certificates only to the program's own builds, which carry its key.
    void enrollmentWithoutTheServicesKeyIsRefused()
    {
        endpoints::BackendSettings wrongKey = settings();
        wrongKey.apiKey = m_backend.apiKey() + QLatin1Char('x');
        Device device(wrongKey);
        const CallResult result = call(device, QStringLiteral("enroll_desktop_device"), enrollArguments(m_backend.baseUrl(), pins()));
        QCOMPARE(result.error(), QStringLiteral("Enrollment failed with status 401 Unauthorized: a valid API key is required"));
        QVERIFY(std::holds_alternative<QString>(device.store.load()));
    }

    void aBackendUnderAnotherAuthorityIsRefused()
    {
        Device device(settings());
        QVERIFY(call(device, QStringLiteral("enroll_desktop_device"), enrollArguments(m_backend.baseUrl(), pins())).outcome.ok());

        testing::BackendDeployment other;
        const QString problem = other.start(m_work.filePath(QStringLiteral("other-backend")), m_provider.get());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Trusted as a CA, but not pinned: the pins kept with the record still decide.
        const endpoints::BackendSettings elsewhere = backendAt(other.baseUrl(), kServiceDomain, other.caFile(), other.apiKey());
        Device moved(elsewhere);
        QVERIFY(!moved.store.store(std::get<host::EnrollmentRecord>(device.store.load())));
        const CallResult authorized
            = call(moved, QStringLiteral("backend_oauth_authorize"),
                   {{"provider", "dropbox"}, {"codeVerifier", "v"}, {"redirectUri", "http://localhost:8080/oauth/callback"}});
        QCOMPARE(authorized.error(), QStringLiteral("Request failed: the server's certificate chain holds none of the pinned keys"));
        const CallResult exchanged = call(moved, QStringLiteral("backend_oauth_token_exchange"),
                                          {{"provider", "dropbox"}, {"code", "c"}, {"codeVerifier", "v"}, {"state", "s"}});
        QCOMPARE(exchanged.error(), QStringLiteral("HTTP request failed: the server's certificate chain holds none of the pinned keys"));
        QVERIFY(!other.output().contains("/oauth/"));

        // Not trusted at all: the chain itself fails.
        const endpoints::BackendSettings untrusted = backendAt(other.baseUrl(), kServiceDomain, QString(), other.apiKey());
        Device stranger(untrusted);
        QVERIFY(!stranger.store.store(std::get<host::EnrollmentRecord>(device.store.load())));
        const CallResult refused
            = call(stranger, QStringLiteral("backend_oauth_authorize"),
                   {{"provider", "dropbox"}, {"codeVerifier", "v"}, {"redirectUri", "http://localhost:8080/oauth/callback"}});
        QVERIFY2(refused.error().startsWith(QLatin1String("Request failed: ")) && refused.error().contains(QStringLiteral("certificate")),
                 qPrintable(refused.error()));
    }

    void theConnectionCheckSaysWhetherTheBackendIsReachedAndPinned_data()
    {
        QTest::addColumn<QString>("backendUrl");
        QTest::addColumn<bool>("ownPins");
        QTest::addColumn<QJsonObject>("expected"); // error compared by its beginning

        QTest::newRow("reached and pinned") << QString() << true
                                            << QJsonObject{
                                                   {"reachable", true}, {"status", 200}, {"pinMatched", true}, {"error", QJsonValue::Null}};
        QTest::newRow("reached, not pinned") << QString() << false
                                             << QJsonObject{{"reachable", true},
                                                            {"status", 0},
                                                            {"pinMatched", false},
                                                            {"error", "the server's certificate chain holds none of the pinned keys"}};
        QTest::newRow("nobody listening") << QStringLiteral("https://127.0.0.1:1") << true
                                          << QJsonObject{{"reachable", false}, {"status", 0}, {"pinMatched", false}, {"error", ""}};
    }

    void theConnectionCheckSaysWhetherTheBackendIsReachedAndPinned()
    {
        QFETCH(QString, backendUrl);
        QFETCH(bool, ownPins);
        QFETCH(QJsonObject, expected);
        Device device(settings());
        const QStringList chosen = ownPins ? pins() : QStringList{QString::fromLatin1(QByteArray(32, 'y').toBase64())};
        const CallResult checked = call(device, QStringLiteral("check_backend_connection"),
                                        enrollArguments(backendUrl.isEmpty() ? m_backend.baseUrl() : backendUrl, chosen));
        QVERIFY2(checked.outcome.ok(), qPrintable(checked.error()));
        QJsonObject result = checked.object();
        const QString error = result.value(QLatin1String("error")).toString();
        QVERIFY2(error.startsWith(expected.value(QLatin1String("error")).toString()), qPrintable(error));
        result[QStringLiteral("error")] = expected.value(QLatin1String("error"));
        QCOMPARE(result, expected);
    }
};

QTEST_MAIN(TestEnrollment)
#include "test_enrollment.moc"
