/*
 * Runs the callback server on real loopback ports and plays the browser with libcurl. A request
 * with a code is held open: its event reaches the bridge's subscriber first, and the browser gets
 * its page once the test ends the sign-in with finish or the time limit passes. Such requests
 * therefore run on a thread of their own through getLater, while the test thread spins the Qt
 * event loop in the QTRY macros to receive events and command outcomes. The tests share the fixed
 * port, so they check with isFree that a finished sign-in has given it back.
 */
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

#include <future>

using namespace vellumora::host;
using namespace std::chrono_literals;

namespace {
// The status stays 0 when the transfer fails, because get reads it only after curl_easy_perform
// succeeded. A test that expects 200 or 404 then fails on the number.
struct Answer
{
    long status = 0;
    QByteArray body;
    long httpVersion = 0;
};

// libcurl calls this for each piece of the body it receives. The return value must equal the
// number of bytes offered; any other count makes libcurl abort the transfer.
size_t collect(char *data, size_t size, size_t count, void *into)
{
    static_cast<QByteArray *>(into)->append(data, qsizetype(size * count));
    return size * count;
}

// Blocks the calling thread until the answer is in. Called from the test thread it also stops the
// Qt event loop, so it suits requests that are answered without the test doing anything more.
Answer get(const QByteArray &path, std::uint16_t port = OAuthCallbackServer::kPort, bool http2 = false)
{
    Answer answer;
    CURL *curl = curl_easy_init();
    // Prior knowledge means HTTP/2 from the first byte over plain TCP, with no upgrade from
    // HTTP/1.1, so a server without HTTP/2 could not answer.
    if (http2)
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE));
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(port) + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Bounds a request that is held and never answered: after 20 seconds it ends with status 0
    // instead of hanging the test.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &answer.httpVersion);
    }
    curl_easy_cleanup(curl);
    return answer;
}

// The browser's request, answered only once the sign-in ends: sent from a thread of its own.
std::future<Answer> getLater(const QByteArray &path, std::uint16_t port = OAuthCallbackServer::kPort, bool http2 = false)
{
    // The launch policy forces a real thread; a deferred call would not send anything until get is
    // called on the future. The path is captured by value because the caller's temporary is gone
    // by then. The future's destructor waits for the request to end, also when a check fails
    // early.
    return std::async(std::launch::async, [path, port, http2] { return get(path, port, http2); });
}

// Tries to listen on the port itself. The probe is closed on return, so asking does not occupy the
// port.
bool isFree(std::uint16_t port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

// A wait of zero seconds polls without blocking. It gives a true answer here because getLater
// starts a thread and not a deferred call.
bool answered(const std::future<Answer> &answer)
{
    return answer.wait_for(0s) == std::future_status::ready;
}

// German texts set these pages apart from the English success page, so a phrase in the body tells
// which page was sent. By the tests below, the first is used for a failed sign-in, the second for
// a cancelled one and the third when time runs out.
OAuthCallbackServer::Pages pages()
{
    return {{"de", "Anmeldung fehlgeschlagen", "Anmeldung fehlgeschlagen", "", "Zurück zu Vellumora"},
            {"de", "Abgebrochen", "Anmeldung abgebrochen", "Diese Anmeldung wurde in Vellumora abgebrochen.", "Fenster schließen"},
            {"de", "Nicht beendet", "Noch nicht beendet", "Vellumora hat die Anmeldung nicht rechtzeitig beendet.", "Zu Vellumora"}};
}

// The server takes the bridge in its constructor, so the bridge has to be declared first; members
// are also destroyed in reverse, which ends the server before the bridge. The subscriber captures
// this, so a Rig must stay where it was built.
struct Rig
{
    explicit Rig(CallbackTiming timing = {}) : server(bridge, OAuthCallbackServer::kPort, timing)
    {
        registerOAuthCallbackCommands(bridge, server);
        bridge.subscribe(QStringLiteral("oauth-callback"), [this](const QJsonValue &payload) { events.append(payload.toObject()); });
    }

    CommandBridge bridge{std::make_unique<AsyncRuntime>(2)};
    OAuthCallbackServer server;
    QList<QJsonObject> events;
};
} // namespace

class TestOAuthCallbackServer : public QObject
{
    Q_OBJECT
private slots:
    void aTakenPortIsNamedAndALaterStartTriesAgain()
    {
        Rig rig;
        // Held by pointer so that the port can be released in the middle of the test.
        auto squatter = std::make_unique<QTcpServer>();
        QVERIFY(squatter->listen(QHostAddress::LocalHost, OAuthCallbackServer::kPort));
        std::optional<CommandOutcome> started;
        rig.bridge.invoke(QStringLiteral("start_oauth_callback_server"), {},
                          [&started](const CommandOutcome &outcome) { started = outcome; });
        QTRY_VERIFY(started.has_value());
        QVERIFY(!started->ok());
        QVERIFY2(started->error().startsWith(QStringLiteral("Port 8080 is in use by another program")), qPrintable(started->error()));
        squatter.reset();
        // std::get throws when start returned its other alternative, so a failed start cannot pass
        // for a port number.
        QCOMPARE(std::get<std::uint16_t>(rig.server.start()), OAuthCallbackServer::kPort);
        const Answer root = get("/");
        QCOMPARE(root.status, 404L);
        QCOMPARE(root.body, QByteArray("Not Found"));
    }

    // A provider that takes any loopback port is not held up by a program on 8080.
    void anyPortListensBesideATakenFixedPort()
    {
        Rig rig;
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, OAuthCallbackServer::kPort));
        std::optional<CommandOutcome> started;
        rig.bridge.invoke(QStringLiteral("start_oauth_callback_server"), {{"anyPort", true}},
                          [&started](const CommandOutcome &outcome) { started = outcome; });
        QTRY_VERIFY(started.has_value());
        QVERIFY2(started->ok(), qPrintable(started->error()));
        const int port = started->value().toObject().value(QLatin1String("port")).toInt();
        // The port must differ from the fixed one, which the squatter still holds at this point.
        QVERIFY(port > 0 && port != OAuthCallbackServer::kPort);
        QCOMPARE(rig.server.port(), std::uint16_t(port));
        std::future<Answer> browser = getLater("/oauth/callback?code=g&state=s", std::uint16_t(port));
        QTRY_COMPARE(rig.events.size(), 1);
        rig.server.finish(SignInEnd::Succeeded);
        QCOMPARE(browser.get().status, 200L);
        QTRY_VERIFY(isFree(std::uint16_t(port)));
    }

    // The browser hears how the sign-in ended only once it has, and the port is then free.
    void theBrowserIsAnsweredWithTheEndOfTheSignIn_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<long>("status");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("freeAtOnce");
        QTest::newRow("succeeded") << "succeeded" << QString() << 200L
                                   << QStringList{"Authorization Successful!", "OAuth Success - Vellumora", "lang=\"en\""} << true;
        // The reason carries angle brackets to show that it is escaped before it enters the page:
        // "<now>" has to arrive as "&lt;now&gt;".
        QTest::newRow("exchange failed") << "failed"
                                         << "The sign-in service could not be reached <now>" << 400L
                                         << QStringList{"Anmeldung fehlgeschlagen", "could not be reached &lt;now&gt;", "lang=\"de\""}
                                         << true;
        QTest::newRow("cancelled") << "cancelled" << QString() << 400L
                                   << QStringList{"Anmeldung abgebrochen", "Diese Anmeldung wurde in Vellumora abgebrochen."} << false;
    }

    void theBrowserIsAnsweredWithTheEndOfTheSignIn()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        QFETCH(long, status);
        QFETCH(QStringList, texts);
        QFETCH(bool, freeAtOnce);
        // 60 seconds is far longer than the test waits, so the time limit, which the next test
        // sets to 200 ms, cannot answer the browser before finish does.
        Rig rig({60s, 300ms});
        QCOMPARE(std::get<std::uint16_t>(rig.server.start(false, pages())), OAuthCallbackServer::kPort);
        // Another connection that sends nothing holds up nobody.
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, OAuthCallbackServer::kPort);
        QVERIFY(idle.waitForConnected(5000));
        std::future<Answer> browser = getLater("/oauth/callback?code=a%20b+c&state=xyz");
        QTRY_COMPARE(rig.events.size(), 1);
        QCOMPARE(rig.events.first(), (QJsonObject{{"code", "a b c"}, {"state", "xyz"}}));
        QCOMPARE(rig.events.first().keys(), (QStringList{"code", "state"}));
        // The event has been delivered and the browser is still waiting. The favicon request that
        // follows is answered meanwhile, so a held callback does not block other requests.
        QVERIFY(!answered(browser));
        QCOMPARE(get("/favicon.ico").status, 404L);

        std::optional<CommandOutcome> finished;
        rig.bridge.invoke(QStringLiteral("finish_oauth_callback"), {{"outcome", outcome}, {"reason", reason}},
                          [&finished](const CommandOutcome &result) { finished = result; });
        QTRY_VERIFY(finished.has_value());
        QVERIFY(finished->ok());
        const Answer answer = browser.get();
        QCOMPARE(answer.status, status);
        for (const QString &text : texts)
            QVERIFY2(answer.body.contains(text.toUtf8()), qPrintable(text));
        // The success text may appear for the succeeded outcome alone; this catches a page that
        // holds both a failure text and the success text.
        QVERIFY(!answer.body.contains("Authorization Successful!") || outcome == QLatin1String("succeeded"));
        if (freeAtOnce) {
            QTRY_VERIFY(isFree(OAuthCallbackServer::kPort));
        } else {
            // A cancelled sign-in's tab may still come back: it is told so, and nothing is handed on.
            const Answer late = get("/oauth/callback?code=late&state=xyz");
            QVERIFY(late.body.contains("Diese Anmeldung wurde in Vellumora abgebrochen."));
            QCOMPARE(rig.events.size(), 1);
            QTRY_VERIFY(isFree(OAuthCallbackServer::kPort));
        }
        QCOMPARE(rig.server.port(), std::uint16_t(0));
    }

    void aSignInThatDoesNotEndInTimeSendsTheBrowserBackToTheProgram()
    {
        Rig rig({200ms, 300ms});
        rig.server.start(false, pages());
        // Waiting on the future blocks the test thread, so the time limit has to take effect
        // without the test thread's event loop.
        const Answer answer = getLater("/oauth/callback?code=c&state=s").get();
        QCOMPARE(answer.status, 400L);
        QVERIFY(answer.body.contains("Vellumora hat die Anmeldung nicht rechtzeitig beendet."));
        // The sign-in goes on; its end frees the port.
        QVERIFY(!isFree(OAuthCallbackServer::kPort));
        rig.server.finish(SignInEnd::Failed, QStringLiteral("timeout"));
        QTRY_VERIFY(isFree(OAuthCallbackServer::kPort));
    }

    void startingTwiceKeepsOneListenerAndHttp2GetsTheSameAnswers()
    {
        Rig rig;
        QCOMPARE(std::get<std::uint16_t>(rig.server.start()), OAuthCallbackServer::kPort);
        QCOMPARE(std::get<std::uint16_t>(rig.server.start()), OAuthCallbackServer::kPort);
        QVERIFY(!isFree(OAuthCallbackServer::kPort));
        // A declined callback is answered at once, without a call to finish, and the listener
        // stays up for the next request. It adds nothing to events, since the rig subscribes to
        // oauth-callback and not to the error event.
        QCOMPARE(get("/oauth/callback?error=access_denied&state=xyz").status, 400L);
        std::future<Answer> overHttp2 = getLater("/oauth/callback?code=h2&state=s2", OAuthCallbackServer::kPort, true);
        QTRY_COMPARE(rig.events.size(), 1);
        QCOMPARE(rig.events.last(), (QJsonObject{{"code", "h2"}, {"state", "s2"}}));
        rig.server.finish(SignInEnd::Succeeded);
        const Answer answer = overHttp2.get();
        // Confirms that the answer really came over HTTP/2, so the checks below do not pass by way
        // of HTTP/1.1.
        QCOMPARE(answer.httpVersion, long(CURL_HTTP_VERSION_2_0));
        QCOMPARE(answer.status, 200L);
        QVERIFY(answer.body.contains("Authorization Successful!"));
        QTRY_VERIFY(isFree(OAuthCallbackServer::kPort));
        // The next sign-in listens again.
        QCOMPARE(std::get<std::uint16_t>(rig.server.start()), OAuthCallbackServer::kPort);
        QVERIFY(!isFree(OAuthCallbackServer::kPort));
    }

    void aSignInThatEndsBeforeAnyBrowserCameFreesThePortAtOnce()
    {
        Rig rig;
        rig.server.start();
        rig.server.finish(SignInEnd::Failed, QStringLiteral("the browser could not be opened"));
        // Checked without a retry: with no browser waiting, finish must have closed the port by
        // the time it returns.
        QVERIFY(isFree(OAuthCallbackServer::kPort));
    }
};

QTEST_GUILESS_MAIN(TestOAuthCallbackServer)
#include "test_oauth_callback_server.moc"
