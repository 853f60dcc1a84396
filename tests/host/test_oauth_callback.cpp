/*
 * Feeds request targets straight into handleOAuthCallback, without a socket, and checks the reply,
 * the delivered event and the printed lines. The handler reaches the outside through two
 * callbacks, one to deliver an event and one to print, so the tests pass lambdas that record into
 * local variables. A second pair of slots checks the HTML of the two pages that the replies are
 * compared with. QtTest runs a _data slot before the slot of the same name, which then runs once
 * per row.
 */
#include "oauth/oauth_callback_handler.h"
#include "oauth/oauth_callback_pages.h"

#include <QJsonObject>
#include <QTest>

using namespace vellumora::host;

class TestOAuthCallback : public QObject
{
    Q_OBJECT
private slots:
    void requestsAreAnsweredAndDelivered_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("event"); // empty: nothing delivered
        QTest::addColumn<QJsonObject>("payload");
        const QString callback = QStringLiteral("oauth-callback");
        const QString declined = QStringLiteral("oauth-callback-error");
        QTest::newRow("code and state") << QByteArray("/oauth/callback?code=abc&state=xyz") << 200 << callback
                                        << QJsonObject{{"code", "abc"}, {"state", "xyz"}};
        // Status 400 does not by itself mean that nothing was delivered: a declined sign-in
        // expects one error event, while the "no query" row expects the same status and no event.
        QTest::newRow("declined") << QByteArray("/oauth/callback?error=access_denied&state=xyz") << 400 << declined
                                  << QJsonObject{{"error", "access_denied"}, {"state", "xyz"}};
        // A missing state is delivered as an empty string rather than left out, so the payload has
        // the same two keys either way.
        QTest::newRow("declined without state") << QByteArray("/oauth/callback?error=access_denied") << 400 << declined
                                                << QJsonObject{{"error", "access_denied"}, {"state", ""}};
        QTest::newRow("a code wins over an error")
            << QByteArray("/oauth/callback?error=x&code=c&state=s") << 200 << callback << QJsonObject{{"code", "c"}, {"state", "s"}};
        QTest::newRow("no query") << QByteArray("/oauth/callback") << 400 << QString() << QJsonObject{};
        // Both spellings of a space are decoded: a%20b+c has to arrive as "a b c".
        QTest::newRow("escapes and plus signs")
            << QByteArray("/oauth/callback?code=a%20b+c&state=s") << 200 << callback << QJsonObject{{"code", "a b c"}, {"state", "s"}};
        QTest::newRow("last value wins") << QByteArray("/oauth/callback?code=1&code=2&state=s") << 200 << callback
                                         << QJsonObject{{"code", "2"}, {"state", "s"}};
        QTest::newRow("empty values are present")
            << QByteArray("/oauth/callback?code=&state=") << 200 << callback << QJsonObject{{"code", ""}, {"state", ""}};
        // Code with a capital C is a different name, so this query holds neither a code nor an
        // error and nothing is delivered.
        QTest::newRow("names are exact") << QByteArray("/oauth/callback?Code=1&state=s") << 400 << QString() << QJsonObject{};
        // The path is compared as a whole. With the extra slash the target is an unknown path and
        // gets 404, although its query would have been accepted.
        QTest::newRow("trailing slash") << QByteArray("/oauth/callback/?code=1&state=s") << 404 << QString() << QJsonObject{};
        QTest::newRow("root") << QByteArray("/") << 404 << QString() << QJsonObject{};
        QTest::newRow("favicon") << QByteArray("/favicon.ico") << 404 << QString() << QJsonObject{};
    }

    void requestsAreAnsweredAndDelivered()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QFETCH(QString, event);
        QFETCH(QJsonObject, payload);
        QString gotEvent;
        QJsonObject gotPayload;
        int deliveries = 0;
        QStringList printed;
        // The delivery callback reports success with std::nullopt; an error text in the same
        // optional means failure, as the next test uses it.
        const CallbackReply reply = handleOAuthCallback(
            target.toStdString(),
            [&](const QString &name, const QJsonObject &values) -> std::optional<QString> {
                ++deliveries;
                gotEvent = name;
                gotPayload = values;
                return std::nullopt;
            },
            [&printed](const QString &line) { printed.append(line); });
        QCOMPARE(reply.status, status);
        // Counting the calls catches a second delivery, which would go unseen if only the last
        // name and payload were compared.
        QCOMPARE(deliveries, event.isEmpty() ? 0 : 1);
        QCOMPARE(gotEvent, event);
        QCOMPARE(gotPayload, payload);
        // A 404 reply is plain text without a content type, so the page checks below would fail
        // for it.
        if (status == 404) {
            QCOMPARE(reply.body, QByteArray("Not Found"));
            QVERIFY(reply.contentType.isEmpty());
            return;
        }
        QCOMPARE(reply.contentType, QByteArray("text/html"));
        QCOMPARE(reply.body, status == 200 ? oauthSuccessPage() : oauthErrorPage());
        if (status == 200)
            QCOMPARE(printed.last(), QStringLiteral("✅ oauth-callback event emitted successfully"));
        // The code never reaches the output, only its length.
        const QString code = payload.value(QLatin1String("code")).toString();
        // One-character codes such as "c" or "2" can turn up in a printed line by chance, so they
        // are skipped; "abc" and "a b c" are long enough to be searched for.
        for (const QString &line : printed)
            QVERIFY2(code.size() < 2 || !line.contains(code), qPrintable(line));
    }

    void aFailedDeliveryIsPrintedAndTheBrowserStillSucceeds()
    {
        QStringList printed;
        const CallbackReply reply = handleOAuthCallback(
            "/oauth/callback?code=secret-code-value&state=s",
            [](const QString &, const QJsonObject &) { return std::optional<QString>(QStringLiteral("no window")); },
            [&printed](const QString &line) { printed.append(line); });
        // The reply is still 200 although the delivery failed; the failure shows in the last
        // printed line instead.
        QCOMPARE(reply.status, 200);
        QCOMPARE(printed.last(), QStringLiteral("❌ Error emitting event: no window"));
        QVERIFY(!printed.join(QLatin1Char('\n')).contains(QStringLiteral("secret-code-value")));
    }

    void thePagesAreCompleteAndFixed_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("heading");
        QTest::newRow("success") << oauthSuccessPage() << "OAuth Success - Vellumora"
                                 << "Authorization Successful!";
        QTest::newRow("error") << oauthErrorPage() << "OAuth Error - Vellumora"
                               << "Authorization Failed";
    }

    void thePagesAreCompleteAndFixed()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, title);
        QFETCH(QString, heading);
        const QString html = QString::fromUtf8(page);
        QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
        QVERIFY(html.contains(QStringLiteral("<html lang=\"en\">")));
        QVERIFY(html.contains(QStringLiteral("<meta charset=\"UTF-8\">")));
        QVERIFY(html.contains(QStringLiteral("width=device-width, initial-scale=1.0")));
        QVERIFY(html.contains(QStringLiteral("<title>%1</title>").arg(title)));
        QVERIFY(html.contains(QStringLiteral("<h1>%1</h1>").arg(heading)));
        QVERIFY(html.contains(QStringLiteral("<span class=\"product\">Vellumora</span>.")));
        QVERIFY(!html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
        // The two parts are joined to "%1", the placeholder of QString::arg. Finding it in a page
        // would mean that a text was not filled in.
        QVERIFY(!html.contains(QLatin1Char('%') + QString::number(1)));
        QCOMPARE(html.count(QStringLiteral("<svg")), 2);
        QVERIFY(html.trimmed().endsWith(QStringLiteral("</html>")));
    }
};

QTEST_GUILESS_MAIN(TestOAuthCallback)
#include "test_oauth_callback.moc"
