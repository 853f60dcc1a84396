#include "host_api/oauth_callback_wait.h"
#include "ui/oauth_fixture.h"

#include <QRegularExpression>
#include <QTest>

using namespace vellumora::ui;
using vellumora::host::CommandOutcome;

Q_DECLARE_METATYPE(vellumora::host::CommandOutcome)

namespace {
const QString kDeclinedPrefix = QStringLiteral("The sign-in was declined in the browser (");

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
} // namespace

class TestHostBridgeService : public QObject
{
    Q_OBJECT
private slots:
    // Each step: "listen", "expect <state>", "callback", "declined <state> <error>",
    // "advance <ms>" or "cancel". Each wait ends as "code/state", "fails: <text>" or "pending".
    void theWaitEndsOnceAndOnlyByItsOwnEvents_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("endings");
        const QString received = QStringLiteral("c1/s1");
        const QString timedOut = QStringLiteral("fails: OAuth timeout");
        const QString cancelled = QStringLiteral("fails: Sign-in cancelled");
        const QString declined = QStringLiteral("fails: ") + kDeclinedPrefix + QStringLiteral("access_denied)");
        const QString pending = QStringLiteral("pending");

        QTest::newRow("event just before the limit") << QStringList{"listen", "advance 299999", "callback"} << QStringList{received};
        QTest::newRow("no event: timeout, a late event changes nothing")
            << QStringList{"listen", "advance 299999", "advance 1", "callback", "advance 300000"} << QStringList{timedOut};
        QTest::newRow("an earlier wait's timer does not end a later wait")
            << QStringList{"listen", "advance 200000", "listen", "advance 100000", "advance 199999"} << QStringList{timedOut, pending};
        QTest::newRow("the later wait receives the event, the earlier one times out")
            << QStringList{"listen", "listen", "callback", "advance 300000"} << QStringList{timedOut, received};
        QTest::newRow("cancel ends at once, its timer and a late event change nothing")
            << QStringList{"listen", "cancel", "callback", "advance 300000"} << QStringList{cancelled};
        QTest::newRow("cancel ends only the current wait")
            << QStringList{"listen", "listen", "cancel"} << QStringList{pending, cancelled};
        QTest::newRow("declined with the awaited state ends at once")
            << QStringList{"listen", "expect s1", "declined s1 access_denied", "callback"} << QStringList{declined};
        QTest::newRow("declined for another sign-in is ignored")
            << QStringList{"listen", "expect s1", "declined s2 access_denied", "callback"} << QStringList{received};
        QTest::newRow("declined before the state is known ends the wait")
            << QStringList{"listen", "declined s9 access_denied"} << QStringList{declined};
        QTest::newRow("a long error code is cut")
            << QStringList{"listen", "declined s1 " + QString(100, QLatin1Char('x'))}
            << QStringList{"fails: " + kDeclinedPrefix + QString(64, QLatin1Char('x')) + ")"};
        QTest::newRow("the state a later wait expects is its own")
            << QStringList{"listen", "expect s1", "listen", "declined s1 access_denied"} << QStringList{pending, declined};
    }

    void theWaitEndsOnceAndOnlyByItsOwnEvents()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, endings);
        OAuthRig rig;
        QStringList got;
        for (const QString &step : steps) {
            const QStringList words = step.split(QLatin1Char(' '));
            const QString &verb = words.first();
            if (verb == QLatin1String("listen")) {
                const qsizetype index = got.size();
                got.append(QStringLiteral("pending"));
                rig.hostBridge.listenForOAuthCallback([&got, index](const Outcome<OAuthCallbackPayload> &outcome) {
                    const QString ending = outcome.ok() ? outcome.value().code + "/" + outcome.value().state
                                                        : "fails: " + outcome.error();
                    // A second ending would show as a joined text.
                    got[index] = got[index] == QLatin1String("pending") ? ending : got[index] + " | " + ending;
                });
            } else if (verb == QLatin1String("expect")) {
                rig.hostBridge.expectOAuthState(words.at(1));
            } else if (verb == QLatin1String("callback")) {
                rig.host.bridge.emitEvent(QStringLiteral("oauth-callback"), QJsonObject{{"code", "c1"}, {"state", "s1"}});
            } else if (verb == QLatin1String("declined")) {
                rig.host.bridge.emitEvent(QStringLiteral("oauth-callback-error"), QJsonObject{{"error", words.at(2)}, {"state", words.at(1)}});
            } else if (verb == QLatin1String("advance")) {
                rig.scheduler.advance(words.at(1).toLongLong());
            } else if (verb == QLatin1String("cancel")) {
                rig.hostBridge.cancelOAuthWait();
            }
            settle();
        }
        QCOMPARE(got, endings);
    }

    void theWaitNeverAnswersInsideTheCallThatStartedIt()
    {
        OAuthRig rig;
        bool answered = false;
        rig.hostBridge.listenForOAuthCallback([&answered](const Outcome<OAuthCallbackPayload> &) { answered = true; });
        rig.hostBridge.cancelOAuthWait();
        QVERIFY(!answered);
        settle();
        QVERIFY(answered);
    }

    void aReloadedUiLayerLeavesNoListenerOrTimerBehind()
    {
        OAuthRig rig;
        int answers = 0;
        {
            HostBridgeService reloaded(rig.host.bridge, rig.notification, rig.scheduler);
            reloaded.listenForOAuthCallback([&answers](const Outcome<OAuthCallbackPayload> &) { ++answers; });
        }
        QCOMPARE(rig.scheduler.pending(), std::size_t(0));
        rig.host.bridge.emitEvent(QStringLiteral("oauth-callback"), QJsonObject{{"code", "c1"}, {"state", "s1"}});
        settle();
        QCOMPARE(answers, 0);
    }

    void commandWrappersSendTheirArgumentsAndPassFailuresOn_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<CommandOutcome>("answer");
        QTest::addColumn<QJsonObject>("expectedArguments");
        QTest::addColumn<QString>("expectedResult");
        const CommandOutcome refused = CommandOutcome::failure("Backend returned error: 502 Bad Gateway - upstream down");
        const QString refusedText = QStringLiteral("fails: Backend returned error: 502 Bad Gateway - upstream down");
        const QJsonObject authorizeArgs{{"provider", "dropbox"}, {"codeVerifier", "v"}, {"redirectUri", "http://localhost:8080/oauth/callback"}};
        const QJsonObject exchangeArgs{{"provider", "dropbox"}, {"code", "c"}, {"codeVerifier", "v"}, {"state", "s"}};
        const QJsonObject refreshArgs{{"provider", "dropbox"}, {"refreshToken", "r"}};
        QTest::newRow("authorize") << "backend_oauth_authorize"
                                   << CommandOutcome::success(QJsonObject{{"authorization_url", "https://a"}, {"state", "s"}})
                                   << authorizeArgs << "https://a s";
        QTest::newRow("authorize fails") << "backend_oauth_authorize" << refused << authorizeArgs << refusedText;
        QTest::newRow("exchange") << "backend_oauth_token_exchange"
                                  << CommandOutcome::success(QJsonObject{{"access_token", "a"}, {"refresh_token", "r"},
                                                                         {"expires_in", 60}, {"token_type", "bearer"}})
                                  << exchangeArgs << "a r 60 bearer";
        QTest::newRow("exchange without refresh token")
            << "backend_oauth_token_exchange" << CommandOutcome::success(QJsonObject{{"access_token", "a"}, {"token_type", "bearer"}})
            << exchangeArgs << "a - - bearer";
        QTest::newRow("exchange fails") << "backend_oauth_token_exchange" << refused << exchangeArgs << refusedText;
        QTest::newRow("refresh") << "backend_oauth_refresh" << CommandOutcome::success(QJsonObject{{"access_token", "b"}, {"token_type", "bearer"}})
                                 << refreshArgs << "b - - bearer";
        QTest::newRow("refresh fails") << "backend_oauth_refresh" << CommandOutcome::failure("Failed to load certificate: gone")
                                       << refreshArgs << "fails: Failed to load certificate: gone";
        QTest::newRow("open") << "open_url" << CommandOutcome::success() << QJsonObject{{"url", "https://a"}} << "done";
        QTest::newRow("open fails") << "open_url" << CommandOutcome::failure("Failed to open URL: no browser")
                                    << QJsonObject{{"url", "https://a"}} << "fails: Failed to open URL: no browser";
        QTest::newRow("callback server") << "start_oauth_callback_server" << CommandOutcome::success() << QJsonObject{} << "done";
        QTest::newRow("callback server fails") << "start_oauth_callback_server" << CommandOutcome::failure("Address already in use")
                                               << QJsonObject{} << "fails: Address already in use";
    }

    void commandWrappersSendTheirArgumentsAndPassFailuresOn()
    {
        QFETCH(QString, command);
        QFETCH(CommandOutcome, answer);
        QFETCH(QJsonObject, expectedArguments);
        QFETCH(QString, expectedResult);
        OAuthRig rig;
        rig.host.answers[command] = answer;
        if (!answer.ok())
            QTest::ignoreMessage(QtWarningMsg, qPrintable("❌ [HostBridge] " + command + " failed: " + answer.error()));
        else if (command == QLatin1String("start_oauth_callback_server"))
            QTest::ignoreMessage(QtInfoMsg, "✅ OAuth callback server started on localhost:8080");

        const auto describe = [](const auto &outcome, auto valueText) {
            return outcome.ok() ? QString(valueText(outcome)) : QString(QStringLiteral("fails: ") + outcome.error());
        };
        const auto tokensText = [](const Outcome<OAuthTokens> &o) {
            const OAuthTokens &t = o.value();
            return QStringList{t.accessToken, t.refreshToken.value_or("-"),
                               t.expiresIn ? QString::number(*t.expiresIn) : QStringLiteral("-"), t.tokenType}
                .join(' ');
        };
        const auto doneText = [](const Outcome<void> &) { return QStringLiteral("done"); };
        QString result;
        HostBridgeService &bridge = rig.hostBridge;
        if (command == QLatin1String("backend_oauth_authorize")) {
            const auto got = awaitOutcome<AuthorizeResponse>([&](auto done) {
                bridge.backendOAuthAuthorize("dropbox", "v", "http://localhost:8080/oauth/callback", done);
            });
            result = describe(got, [](const auto &o) { return o.value().authorizationUrl + " " + o.value().state; });
        } else if (command == QLatin1String("backend_oauth_token_exchange")) {
            result = describe(awaitOutcome<OAuthTokens>([&](auto done) { bridge.backendOAuthTokenExchange("dropbox", "c", "v", "s", done); }),
                              tokensText);
        } else if (command == QLatin1String("backend_oauth_refresh")) {
            result = describe(awaitOutcome<OAuthTokens>([&](auto done) { bridge.backendOAuthRefresh("dropbox", "r", done); }), tokensText);
        } else if (command == QLatin1String("open_url")) {
            result = describe(awaitOutcome<void>([&](auto done) { bridge.openUrl("https://a", done); }), doneText);
        } else {
            result = describe(awaitOutcome<void>([&](auto done) { bridge.startOAuthCallbackServer(done); }), doneText);
        }

        QCOMPARE(result, expectedResult);
        QCOMPARE(rig.host.calls, QStringList{command});
        QCOMPARE(rig.host.arguments.value(command), expectedArguments);
    }

    void theTheaterProbesAnswerFalseInsteadOfFailing_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<CommandOutcome>("answer");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("theater");
        QTest::newRow("windowed") << true << CommandOutcome::success(false) << true << false;
        QTest::newRow("full screen") << true << CommandOutcome::success(true) << true << true;
        QTest::newRow("the command fails") << true << CommandOutcome::failure("no window") << false << false;
        QTest::newRow("no host command") << false << CommandOutcome::success(true) << false << false;
    }

    void theTheaterProbesAnswerFalseInsteadOfFailing()
    {
        QFETCH(bool, registered);
        QFETCH(CommandOutcome, answer);
        QFETCH(bool, available);
        QFETCH(bool, theater);
        OAuthRig rig;
        vellumora::host::CommandBridge bare{std::make_unique<vellumora::host::AsyncRuntime>(1)};
        rig.host.answers["is_theater_mode"] = answer;
        HostBridgeService bridge(registered ? rig.host.bridge : bare, rig.notification, rig.scheduler);
        if (!available)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is_theater_mode failed")));

        QCOMPARE(awaitValue<bool>([&](auto done) { bridge.isAvailable(done); }), std::optional(available));
        QCOMPARE(awaitValue<bool>([&](auto done) { bridge.isTheaterMode(done); }), std::optional(theater));
    }

    void theHostsOtherCommandsAreWrapped()
    {
        OAuthRig rig;
        constexpr auto text = QJsonValue::String;
        rig.host.add("list_dropbox_files", {{"accessToken", text}, {"path", text}});
        rig.host.add("download_dropbox_file", {{"accessToken", text}, {"path", text}});
        rig.host.add("toggle_theater_mode", {});
        rig.host.add("test_event_emit", {});
        rig.host.answers["list_dropbox_files"] = CommandOutcome::success(QJsonArray{QJsonObject{{"name", "a.md"}}});
        rig.host.answers["download_dropbox_file"] =
            CommandOutcome::success(QJsonObject{{"name", "a.md"}, {"path", "/a.md"}, {"content", "# A"}});
        rig.host.answers["toggle_theater_mode"] = CommandOutcome::success(true);
        rig.host.answers["test_event_emit"] = CommandOutcome::success("Event emitted successfully");

        const auto toggled = awaitOutcome<bool>([&](auto done) { rig.hostBridge.toggleTheaterMode(done); });
        QVERIFY(toggled.ok() && toggled.value());
        const auto probed = awaitOutcome<QString>([&](auto done) { rig.hostBridge.testEventEmit(done); });
        QCOMPARE(probed.ok() ? probed.value() : probed.error(), QStringLiteral("Event emitted successfully"));

        const auto listing = awaitOutcome<QJsonValue>([&](auto done) { rig.hostBridge.listDropboxFiles("t", QString(), done); });
        QVERIFY(listing.ok());
        QCOMPARE(listing.value().toArray().size(), 1);
        QCOMPARE(rig.host.arguments.value("list_dropbox_files"), (QJsonObject{{"accessToken", "t"}, {"path", ""}}));
        const auto file = awaitOutcome<HostDropboxFile>([&](auto done) { rig.hostBridge.downloadDropboxFile("t", "/a.md", done); });
        QVERIFY(file.ok());
        QCOMPARE(QStringList({file.value().name, file.value().path, file.value().content}), QStringList({"a.md", "/a.md", "# A"}));

        // Commands the host does not offer yet fail with the bridge's own text.
        QTest::ignoreMessage(QtWarningMsg, "❌ [HostBridge] start_dropbox_oauth failed: Command start_dropbox_oauth not found");
        const auto started = awaitOutcome<QString>([&](auto done) { rig.hostBridge.startDropboxOAuth(done); });
        QCOMPARE(started.error(), QStringLiteral("Command start_dropbox_oauth not found"));
    }
};

QTEST_GUILESS_MAIN(TestHostBridgeService)
#include "test_host_bridge_service.moc"
