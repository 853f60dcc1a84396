#include "host/oauth_callback_handler.h"
#include "host/oauth_callback_pages.h"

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
        QTest::addColumn<QStringList>("delivered"); // code and state, or nothing
        QTest::newRow("code and state") << QByteArray("/oauth/callback?code=abc&state=xyz") << 200 << QStringList{"abc", "xyz"};
        QTest::newRow("declined") << QByteArray("/oauth/callback?error=access_denied&state=xyz") << 400 << QStringList{};
        QTest::newRow("no query") << QByteArray("/oauth/callback") << 400 << QStringList{};
        QTest::newRow("escapes and plus signs") << QByteArray("/oauth/callback?code=a%20b+c&state=s") << 200 << QStringList{"a b c", "s"};
        QTest::newRow("last value wins") << QByteArray("/oauth/callback?code=1&code=2&state=s") << 200 << QStringList{"2", "s"};
        QTest::newRow("empty values are present") << QByteArray("/oauth/callback?code=&state=") << 200 << QStringList{"", ""};
        QTest::newRow("names are exact") << QByteArray("/oauth/callback?Code=1&state=s") << 400 << QStringList{};
        QTest::newRow("trailing slash") << QByteArray("/oauth/callback/?code=1&state=s") << 404 << QStringList{};
        QTest::newRow("root") << QByteArray("/") << 404 << QStringList{};
        QTest::newRow("favicon") << QByteArray("/favicon.ico") << 404 << QStringList{};
    }

    void requestsAreAnsweredAndDelivered()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QFETCH(QStringList, delivered);
        QStringList got;
        QStringList printed;
        const CallbackReply reply = handleOAuthCallback(
            target.toStdString(),
            [&got](const QString &code, const QString &state) -> std::optional<QString> {
                got = {code, state};
                return std::nullopt;
            },
            [&printed](const QString &line) { printed.append(line); });
        QCOMPARE(reply.status, status);
        QCOMPARE(got, delivered);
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
        for (const QString &line : printed)
            QVERIFY2(delivered.isEmpty() || delivered.first().size() < 2 || !line.contains(delivered.first()), qPrintable(line));
    }

    void aFailedDeliveryIsPrintedAndTheBrowserStillSucceeds()
    {
        QStringList printed;
        const CallbackReply reply = handleOAuthCallback(
            "/oauth/callback?code=secret-code-value&state=s", [](const QString &, const QString &) { return std::optional<QString>(QStringLiteral("no window")); },
            [&printed](const QString &line) { printed.append(line); });
        QCOMPARE(reply.status, 200);
        QCOMPARE(printed.last(), QStringLiteral("❌ Error emitting event: no window"));
        QVERIFY(!printed.join(QLatin1Char('\n')).contains(QStringLiteral("secret-code-value")));
    }

    void thePagesAreCompleteAndFixed_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("heading");
        QTest::newRow("success") << oauthSuccessPage() << "OAuth Success - Vellumora" << "Authorization Successful!";
        QTest::newRow("error") << oauthErrorPage() << "OAuth Error - Vellumora" << "Authorization Failed";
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
        QVERIFY(!html.contains(QLatin1Char('%') + QString::number(1)));
        QCOMPARE(html.count(QStringLiteral("<svg")), 2);
        QVERIFY(html.trimmed().endsWith(QStringLiteral("</html>")));
    }
};

QTEST_GUILESS_MAIN(TestOAuthCallback)
#include "test_oauth_callback.moc"
