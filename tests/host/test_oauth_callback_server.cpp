#include "bridge/async_runtime.h"
#include "bridge/command_bridge.h"
#include "oauth/oauth_callback_server.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <curl/curl.h>

using namespace vellumora::host;

namespace {
struct Answer
{
    long status = 0;
    QByteArray body;
    long httpVersion = 0;
};

size_t collect(char *data, size_t size, size_t count, void *into)
{
    static_cast<QByteArray *>(into)->append(data, qsizetype(size * count));
    return size * count;
}

Answer get(const QByteArray &path, bool http2 = false)
{
    Answer answer;
    CURL *curl = curl_easy_init();
    if (http2)
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE));
    const QByteArray url = "http://127.0.0.1:8080" + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &answer.httpVersion);
    }
    curl_easy_cleanup(curl);
    return answer;
}
} // namespace

class TestOAuthCallbackServer : public QObject
{
    Q_OBJECT
private slots:
    // Runs first: the port is taken, the start says so, and a later start succeeds once it is free.
    void aTakenPortFailsTheStartAndALaterStartTriesAgain()
    {
        CommandBridge bridge(std::make_unique<AsyncRuntime>(2));
        OAuthCallbackServer server(bridge);
        auto squatter = std::make_unique<QTcpServer>();
        QVERIFY(squatter->listen(QHostAddress::LocalHost, OAuthCallbackServer::kPort));
        const QString problem = server.start();
        QVERIFY2(problem.contains(QStringLiteral("127.0.0.1:8080")), qPrintable(problem));
        squatter.reset();
        QCOMPARE(server.start(), QString());
        const Answer root = get("/");
        QCOMPARE(root.status, 404L);
        QCOMPARE(root.body, QByteArray("Not Found"));
    }

    void aCallbackReachesTheUiLayerWhileAnotherConnectionIdles()
    {
        CommandBridge bridge(std::make_unique<AsyncRuntime>(2));
        OAuthCallbackServer server(bridge);
        registerOAuthCallbackCommands(bridge, server);
        QList<QJsonObject> events;
        bridge.subscribe(QStringLiteral("oauth-callback"), [&events](const QJsonValue &payload) { events.append(payload.toObject()); });
        std::optional<QString> started;
        bridge.invoke(QStringLiteral("start_oauth_callback_server"), {},
                      [&started](const CommandOutcome &outcome) { started = outcome.ok() ? QString() : outcome.error(); });
        QTRY_VERIFY(started.has_value());
        QCOMPARE(*started, QString());

        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, OAuthCallbackServer::kPort);
        QVERIFY(idle.waitForConnected(5000));
        QElapsedTimer timer;
        timer.start();
        const Answer answer = get("/oauth/callback?code=a%20b+c&state=xyz");
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(answer.status, 200L);
        QVERIFY(answer.body.contains("Authorization Successful!"));
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(events.first(), (QJsonObject{{"code", "a b c"}, {"state", "xyz"}}));
        QCOMPARE(events.first().keys(), (QStringList{"code", "state"}));

        QCOMPARE(get("/oauth/callback?error=access_denied&state=xyz").status, 400L);
        QCOMPARE(events.size(), 1);

        // Started twice: one listener, and the second start succeeds without binding again.
        QCOMPARE(server.start(), QString());
        QTcpServer second;
        QVERIFY(!second.listen(QHostAddress::LocalHost, OAuthCallbackServer::kPort));
        QCOMPARE(get("/oauth/callback?code=1&code=2&state=s").status, 200L);
        QTRY_COMPARE(events.size(), 2);
        QCOMPARE(events.last().value(QLatin1String("code")).toString(), QStringLiteral("2"));

        // A client that speaks HTTP/2 from its first byte gets the same answers.
        const Answer overHttp2 = get("/oauth/callback?code=h2&state=s2", true);
        QCOMPARE(overHttp2.httpVersion, long(CURL_HTTP_VERSION_2_0));
        QCOMPARE(overHttp2.status, 200L);
        QVERIFY(overHttp2.body.contains("Authorization Successful!"));
        QTRY_COMPARE(events.size(), 3);
        QCOMPARE(events.last(), (QJsonObject{{"code", "h2"}, {"state", "s2"}}));
        const Answer missingOverHttp2 = get("/favicon.ico", true);
        QCOMPARE(missingOverHttp2.status, 404L);
        QCOMPARE(missingOverHttp2.body, QByteArray("Not Found"));
    }
};

QTEST_GUILESS_MAIN(TestOAuthCallbackServer)
#include "test_oauth_callback_server.moc"
