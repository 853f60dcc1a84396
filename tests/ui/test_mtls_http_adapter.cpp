/*
 * Runs the backend client against a scripted local HTTP server and compares what was asked for
 * with what the server received. An MTLSHttpAdapter is built on a BackendNetwork and hands out
 * clients whose answers arrive through a callback; awaitOutcome turns that into a return value, so
 * a test reads top to bottom. Most requests share one network with default settings, while the CA
 * test builds its own, because there the settings are what is being tested. Settings read from
 * environment variables are checked separately.
 */
#include "endpoints/backend_settings.h"
#include "fakes/scripted_http_server.h"
#include "pki/certificates.h"
#include "cloud/backend/backend_network.h"
#include "cloud/backend/mtls_http_adapter.h"
#include "ui/enrollment_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;
using vellumora::endpoints::BackendSettings;
using vellumora::testing::ScriptedHttpServer;

using Headers = QList<std::pair<QString, QString>>;
using Body = std::variant<std::monostate, QString, QJsonObject>;
// The macro has to stand at global scope, and the type needs an alias because a comma inside it
// would split the macro's argument. Without the registration the type could not be a column of
// test data.
Q_DECLARE_METATYPE(Headers)
Q_DECLARE_METATYPE(Body)

class TestMtlsHttpAdapter : public QObject
{
    Q_OBJECT
    BackendSettings m_settings;
    // Built once before the first test and used by the request and failure tests; the adapters on
    // top of it are made anew for each row.
    std::unique_ptr<BackendNetwork> m_network;

    // The options carry method, headers and body in that order; the outcome is either the status
    // with the parsed JSON or an error text.
    Outcome<BackendAnswer> send(const BackendClient &client, const QString &endpoint, const BackendRequestOptions &options)
    {
        return awaitOutcome<BackendAnswer>([&](auto done) { client.request(endpoint, options, done); });
    }

private slots:
    void initTestCase() { m_network = std::make_unique<BackendNetwork>(m_settings); }

    void settingsComeFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("pin");
        QTest::addColumn<QString>("expectedUrl");
        QTest::addColumn<QStringList>("expectedPins");
        // A null QByteArray stands for "variable not set", so this row sees the built-in address.
        QTest::newRow("built in") << QByteArray() << QByteArray() << "https://api.vellumora.app" << QStringList();
        // The blanks around the pin must be trimmed: " pin0= " becomes "pin0=". The trailing "="
        // belongs to the value.
        QTest::newRow("overridden") << QByteArray("http://127.0.0.1:9000") << QByteArray(" pin0= ") << "http://127.0.0.1:9000"
                                    << QStringList{"pin0="};
    }

    void settingsComeFromTheEnvironment()
    {
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, pin);
        QFETCH(QString, expectedUrl);
        QFETCH(QStringList, expectedPins);
        // Null removes the variable instead of setting it to an empty value, so a value inherited
        // from the shell cannot leak into the built-in row.
        const auto set = [](const char *name, const QByteArray &value) { value.isNull() ? qunsetenv(name) : qputenv(name, value); };
        set("VELLUMORA_BACKEND_URL", url);
        set("VELLUMORA_BACKEND_PIN", pin);
        set("VELLUMORA_BACKEND_API_KEY", url.isNull() ? QByteArray() : QByteArray("key"));

        const BackendSettings settings = BackendSettings::fromEnvironment();

        QCOMPARE(settings.baseUrl, expectedUrl);
        // Expected in both rows: overriding address, pin and key leaves the tunnel domain as it
        // is.
        QCOMPARE(settings.tunnelDomain, QStringLiteral("ngrok-free.app"));
        // The built-in key and pin are whatever this build was configured with.
        if (!url.isNull()) {
            QCOMPARE(settings.builtInPins, expectedPins);
            QCOMPARE(settings.apiKey, QStringLiteral("key"));
        }
        // The environment belongs to the whole process, so the values would otherwise reach
        // whatever reads it next.
        for (const char *name : {"VELLUMORA_BACKEND_URL", "VELLUMORA_BACKEND_PIN", "VELLUMORA_BACKEND_API_KEY"})
            qunsetenv(name);
    }

    void requestsGoOutAsAsked_data()
    {
        QTest::addColumn<QString>("baseSuffix");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("method");
        QTest::addColumn<Headers>("headers");
        // An empty variant means no body, a QString is sent as it stands, and a QJsonObject is
        // written as compact JSON.
        QTest::addColumn<Body>("body");
        // Path and query as they arrive. "/api/" and "?page=2" must give "/api?page=2"; with the
        // slash kept it would be "/api/?page=2".
        QTest::addColumn<QByteArray>("sentTarget");
        QTest::addColumn<QByteArray>("sentContentType");
        QTest::addColumn<QByteArray>("sentBody");
        QTest::addColumn<int>("answerStatus");

        // The server sees the path after Qt's normalisation ("//" reads as "/"), so the slash
        // rule shows where the endpoint does not start with one.
        QTest::newRow("GET, trailing slash removed")
            << "/api/"
            << "?page=2"
            << "GET" << Headers{} << Body{} << QByteArray("/api?page=2") << QByteArray("application/json") << QByteArray() << 200;
        QTest::newRow("no trailing slash") << "/api"
                                           << "/info"
                                           << "GET" << Headers{} << Body{} << QByteArray("/api/info") << QByteArray("application/json")
                                           << QByteArray() << 200;
        QTest::newRow("POST object as JSON") << ""
                                             << "/info"
                                             << "POST" << Headers{} << Body{QJsonObject{{"token", "t"}}} << QByteArray("/info")
                                             << QByteArray("application/json") << QByteArray(R"({"token":"t"})") << 201;
        // The text is not valid JSON on purpose: it shows that strings are neither parsed nor
        // quoted, though the content type still says JSON.
        QTest::newRow("PUT text unchanged") << ""
                                            << "/info"
                                            << "PUT" << Headers{} << Body{QStringLiteral("{ not json")} << QByteArray("/info")
                                            << QByteArray("application/json") << QByteArray("{ not json") << 200;
        // The caller's header replaces the default content type even though it is written in lower
        // case; header names do not depend on case.
        QTest::newRow("caller header over Content-Type")
            << ""
            << "/info"
            << "POST" << Headers{{"content-type", "text/plain"}} << Body{QStringLiteral("plain")} << QByteArray("/info")
            << QByteArray("text/plain") << QByteArray("plain") << 200;
        // A 404 is no failure at this level: as long as the body is JSON, the caller gets the
        // status and the data and decides for itself.
        QTest::newRow("DELETE, error status still read")
            << ""
            << "/info"
            << "DELETE" << Headers{} << Body{} << QByteArray("/info") << QByteArray("application/json") << QByteArray() << 404;
    }

    void requestsGoOutAsAsked()
    {
        QFETCH(QString, baseSuffix);
        QFETCH(QString, endpoint);
        QFETCH(QString, method);
        QFETCH(Headers, headers);
        QFETCH(Body, body);
        QFETCH(QByteArray, sentTarget);
        QFETCH(QByteArray, sentContentType);
        QFETCH(QByteArray, sentBody);
        QFETCH(int, answerStatus);
        ScriptedHttpServer server;
        server.setAnswer({answerStatus, R"({"ok": true, "items": [1, 2]})"});
        // The adapter's own address cannot resolve, since ".invalid" is a reserved name. A request
        // that reaches the server therefore proves that the address given to createBackendClient
        // is the one used.
        MTLSHttpAdapter adapter(*m_network, QStringLiteral("http://unused.invalid"));
        // Added to whatever headers the row has, so each method is also checked for passing on a
        // header of the caller's.
        headers.append({QStringLiteral("X-Trace"), QStringLiteral("abc")});

        const Outcome<BackendAnswer> answer
            = send(adapter.createBackendClient(server.baseUrl() + baseSuffix), endpoint, {method, headers, body});

        QVERIFY2(answer.ok(), qPrintable(answer.error()));
        QCOMPARE(answer.value().status, answerStatus);
        QCOMPARE(answer.value().data.toObject().value("items").toArray().size(), 2);
        // Exactly one request, so nothing was sent twice; it also has to hold before first() is
        // called on the list below.
        QCOMPARE(server.requests().size(), 1);
        const auto &sent = server.requests().first();
        QCOMPARE(sent.method, method.toLatin1());
        QCOMPARE(sent.target, sentTarget);
        QCOMPARE(sent.headers.value("content-type"), sentContentType);
        QCOMPARE(sent.headers.value("x-trace"), QByteArray("abc"));
        QCOMPARE(sent.body, sentBody);
    }

    void failuresAreRequestFailed_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("answer not JSON") << true << 200 << QByteArray("<html>hello</html>");
        QTest::newRow("error page not JSON") << true << 500 << QByteArray("Internal error");
        // An empty body is not JSON either, so even a status of 200 ends in an error.
        QTest::newRow("empty answer") << true << 200 << QByteArray();
        QTest::newRow("server down") << false << 0 << QByteArray();
    }

    void failuresAreRequestFailed()
    {
        QFETCH(bool, serverUp);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        ScriptedHttpServer server;
        server.setAnswer({status, answer, "text/html"});
        // In the "server down" row the scripted server exists but is not addressed.
        MTLSHttpAdapter adapter(*m_network, serverUp ? server.baseUrl() : ScriptedHttpServer::deadBaseUrl());
        // Has to be registered before the request is made. Qt Test also fails the test if the
        // message never appears, so the warning itself is being checked.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Request failed: ")));

        const auto outcome
            = awaitOutcome<BackendAnswer>([&adapter](auto done) { adapter.createBackendClient().get(QStringLiteral("/x"), done); });

        QVERIFY(!outcome.ok());
        QVERIFY2(outcome.error().startsWith(QLatin1String("Request failed: ")), qPrintable(outcome.error()));
        // The prefix is 16 characters long, so the error needs at least 17: a bare "Request
        // failed: " would tell the user nothing.
        QVERIFY2(outcome.error().size() > int(qstrlen("Request failed: ")), "the reason follows the prefix");
    }

    // A self-hosted backend with a CA of its own is trusted only through the extra CA file.
    void theExtraCaFileIsTrusted_data()
    {
        QTest::addColumn<QString>("caFile"); // "ca", "other" (an unrelated file) or "" (none)
        QTest::addColumn<bool>("trusted");
        QTest::newRow("backend's CA") << "ca" << true;
        QTest::newRow("no extra CA") << "" << false;
        QTest::newRow("not a certificate") << "other" << false;
    }

    void theExtraCaFileIsTrusted()
    {
        QFETCH(QString, caFile);
        QFETCH(bool, trusted);
        namespace pki = vellumora::pki;
        const pki::Key caKey = pki::generateP256Key();
        const pki::Certificate ca = pki::makeCaCertificate(caKey.get(), "Self-hosted test CA", 2);
        const pki::Key serverKey = pki::generateP256Key();
        const pki::Certificate serverCertificate = pki::makeServerCertificate(ca.get(), caKey.get(), serverKey.get(), {"127.0.0.1"}, 2);
        QVERIFY(ca && serverCertificate);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(pki::certificatePem(serverCertificate.get()))));
        // The algorithm has to be named to match the P-256 key; read as another kind, the key
        // would come out null and the server could not prove its identity.
        tls.setPrivateKey(QSslKey(QByteArray::fromStdString(pki::privateKeyPem(serverKey.get())), QSsl::Ec));
        ScriptedHttpServer server(tls);
        server.setAnswer({200, R"({"ok": true})"});

        QTemporaryDir dir;
        BackendSettings settings;
        if (!caFile.isEmpty()) {
            // Stays empty in the row without an extra CA, which is how the settings say that there
            // is none.
            settings.extraCaFile = dir.filePath(QStringLiteral("backend-ca.pem"));
            // The file object ends with this block, which flushes and closes it before
            // BackendNetwork is built from the settings. Kept open longer, its content might still
            // sit in the buffer.
            QFile file(settings.extraCaFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(caFile == QLatin1String("ca") ? QByteArray::fromStdString(pki::certificatePem(ca.get()))
                                                     : QByteArray("not a PEM file"));
        }
        // A file without a certificate is reported but does not stop the program. The request then
        // fails for want of trust, so this row expects both warnings.
        if (caFile == QLatin1String("other"))
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("No certificate could be read from VELLUMORA_BACKEND_CA_FILE")));
        if (!trusted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Request failed: ")));
        // Built after the file is written and the expected warnings are registered, so neither
        // depends on when the network reads the CA file.
        BackendNetwork network(settings);
        MTLSHttpAdapter adapter(network, server.baseUrl());

        const auto outcome
            = awaitOutcome<BackendAnswer>([&adapter](auto done) { adapter.createBackendClient().get(QStringLiteral("/x"), done); });

        // Success is expected only with the backend's own CA; in the other two rows the request
        // must fail with the usual prefix instead of being answered.
        QCOMPARE(outcome.ok(), trusted);
        if (trusted)
            QCOMPARE(outcome.value().data.toObject().value("ok").toBool(), true);
        else
            QVERIFY2(outcome.error().startsWith(QLatin1String("Request failed: ")), qPrintable(outcome.error()));
    }
};

QTEST_GUILESS_MAIN(TestMtlsHttpAdapter)
#include "test_mtls_http_adapter.moc"
