/*
 * Checks the typed front of the host's commands on a real command bridge: a call must send the
 * right name and arguments, and the JSON answer must come back as the right type or as an error
 * text. ScriptedHost registers the commands, records their arguments and gives the answer the test
 * has set. A dispatcher calls the method for a command name and turns the result into a line of
 * text, so one table can cover methods with different result types. Separate tests cover an
 * unregistered command, an API destroyed before its answer, and the redirect events.
 */
#include "bridge/async_runtime.h"
#include "bridge/command_bridge.h"
#include "host_api/bridge_host_api.h"
#include "ui/enrollment_fixture.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace vellumora::ui;
using vellumora::host::ArgumentSpec;
using vellumora::host::CommandOutcome;

// Lets the table keep a CommandOutcome in a QVariant column; it has to stand at global scope.
Q_DECLARE_METATYPE(vellumora::host::CommandOutcome)

namespace {
// The host's commands on a real bridge, with the arguments the real ones require: each
// records what it got and answers what the test set.
struct ScriptedHost
{
    // The handlers registered here capture this, so the object has to stay where it was built. The
    // tests create it as a local and pass on its bridge by reference.
    ScriptedHost()
    {
        constexpr auto text = QJsonValue::String;
        const std::vector<ArgumentSpec> toBackend{{"backendUrl", text}, {"certificatePins", QJsonValue::Array}};
        // Lists what a command cannot do without, not everything it may be sent: the path of
        // list_dropbox_files and the reason of finish_oauth_callback are checked by the table's
        // rows instead. start_dropbox_oauth is left out, and a later test depends on that.
        const QHash<QString, std::vector<ArgumentSpec>> commands{
            {"open_url", {{"url", text}}},
            {"is_theater_mode", {}},
            {"toggle_theater_mode", {}},
            {"start_oauth_callback_server", {}},
            {"finish_oauth_callback", {{"outcome", text}}},
            {"backend_oauth_authorize", {{"provider", text}, {"codeVerifier", text}, {"redirectUri", text}}},
            {"backend_oauth_token_exchange", {{"provider", text}, {"code", text}, {"codeVerifier", text}, {"state", text}}},
            {"backend_oauth_refresh", {{"provider", text}, {"refreshToken", text}}},
            {"backend_oauth_revoke", {{"provider", text}, {"token", text}}},
            {"exchange_oauth_code", {{"code", text}, {"state", text}}},
            {"list_dropbox_files", {{"accessToken", text}}},
            {"download_dropbox_file", {{"accessToken", text}, {"path", text}}},
            {"get_desktop_device_info", {}},
            {"check_enrollment_status", {}},
            {"enroll_desktop_device", toBackend},
            {"unenroll_desktop_device", {}},
            {"check_backend_connection", toBackend},
        };
        for (auto command = commands.cbegin(); command != commands.cend(); ++command) {
            // The name is copied into the handler because both the iterator and the local table
            // are gone by the time a command runs. With the main thread chosen, recording needs no
            // lock, but the event loop has to turn.
            bridge.registerCommand(command.key(), command.value(), vellumora::host::CommandThread::Main,
                                   [this, name = command.key()](const QJsonObject &args) {
                                       // A second call of the same command replaces the arguments
                                       // of the first.
                                       arguments.insert(name, args);
                                       return answer;
                                   });
        }
    }

    vellumora::host::CommandBridge bridge{std::make_unique<vellumora::host::AsyncRuntime>(1)};
    // Read when a command runs, not when it is registered, so a test can set it after building the
    // host. The same answer goes to whichever command is called.
    CommandOutcome answer = CommandOutcome::success();
    // Keyed by command name. A key that is present also proves that the command reached the host,
    // even if its answer was a failure.
    QHash<QString, QJsonObject> arguments;
};

// valueText is called on success alone, so it may rely on a value being there. The "fails: "
// prefix is what the table's test looks for to tell failures from results.
QString describe(const auto &outcome, const auto &valueText)
{
    return outcome.ok() ? valueText(outcome.value()) : QStringLiteral("fails: ") + outcome.error();
}

// For commands without a result: there is no value to turn into text, so success becomes "done".
QString describe(const Outcome<void> &outcome)
{
    return outcome.ok() ? QStringLiteral("done") : QStringLiteral("fails: ") + outcome.error();
}

// Optional parts that are missing show as a dash, as in "b - - bearer" for tokens without refresh
// token or expiry. The expiry is tested for presence, so a lifetime of 0 would show as 0 and not
// as a dash.
QString tokensText(const OAuthTokens &tokens)
{
    return QStringList{tokens.accessToken, tokens.refreshToken.value_or("-"),
                       tokens.expiresIn ? QString::number(*tokens.expiresIn) : QStringLiteral("-"), tokens.tokenType}
        .join(' ');
}

// success and enrolled are written out separately, so swapping the two fields would show. In
// "success enrolled d1 2031-01-01T00:00:00Z -" the last dash is the missing error.
QString enrollmentText(const DesktopEnrollmentResult &result)
{
    return QStringList{result.success ? "success" : "no success", result.enrolled ? "enrolled" : "not enrolled", result.deviceId,
                       result.certificateExpiresAt.value_or("-"), result.error.value_or("-")}
        .join(' ');
}

// Calls the method that stands for command with fixed arguments, and describes its result.
QString callTyped(BridgeHostApi &api, const QString &command)
{
    // The arguments used in this function are repeated in the table's expectedArguments, so a
    // change on one side needs the same change on the other.
    const QStringList pins{"P1", "P2"};
    // Goes through QVariant so that one lambda serves both flags and ports: true becomes "true"
    // and the port 41234 becomes "41234".
    const auto plain = [](const auto &value) { return QVariant(value).toString(); };
    if (command == "open_url")
        return describe(awaitOutcome<void>([&](auto cb) { api.openUrl("https://a", cb); }));
    if (command == "is_theater_mode")
        return describe(awaitOutcome<bool>([&](auto cb) { api.isTheaterMode(cb); }), plain);
    if (command == "toggle_theater_mode")
        return describe(awaitOutcome<bool>([&](auto cb) { api.toggleTheaterMode(cb); }), plain);
    if (command == "start_oauth_callback_server")
        return describe(awaitOutcome<quint16>([&](auto cb) {
                            // Just the middle page has texts, and the row expects them under
                            // "cancelled", so pages sent under the wrong name would be noticed.
                            api.startOAuthCallbackServer({true, {}, {"de", "t", "h", "m", "i"}, {}}, cb);
                        }),
                        plain);
    if (command == "finish_oauth_callback")
        return describe(awaitOutcome<void>([&](auto cb) { api.finishOAuthCallback(SignInEnd::Cancelled, "why", cb); }));
    if (command == "backend_oauth_authorize")
        return describe(awaitOutcome<AuthorizeResponse>([&](auto cb) { api.backendOAuthAuthorize("dropbox", "v", "http://r", cb); }),
                        [](const AuthorizeResponse &r) { return r.authorizationUrl + " " + r.state; });
    if (command == "backend_oauth_token_exchange")
        return describe(awaitOutcome<OAuthTokens>([&](auto cb) { api.backendOAuthTokenExchange("dropbox", "c", "v", "s", cb); }),
                        tokensText);
    if (command == "backend_oauth_refresh")
        return describe(awaitOutcome<OAuthTokens>([&](auto cb) { api.backendOAuthRefresh("dropbox", "r", cb); }), tokensText);
    // Uses another provider than the calls around it, which shows that the name is passed through
    // and not fixed.
    if (command == "backend_oauth_revoke")
        return describe(awaitOutcome<void>([&](auto cb) { api.backendOAuthRevoke("googledrive", "t", cb); }));
    if (command == "exchange_oauth_code")
        return describe(awaitOutcome<HostOAuthResponse>([&](auto cb) { api.exchangeOAuthCode("c", "s", cb); }),
                        [](const HostOAuthResponse &r) { return r.accessToken; });
    // The path is a null QString on purpose: the row expects it to arrive as an empty string, with
    // the key still present.
    if (command == "list_dropbox_files")
        return describe(awaitOutcome<QJsonValue>([&](auto cb) { api.listDropboxFiles("t", QString(), cb); }),
                        [](const QJsonValue &v) { return QString::number(v.toArray().size()) + " entries"; });
    if (command == "download_dropbox_file")
        return describe(awaitOutcome<HostDropboxFile>([&](auto cb) { api.downloadDropboxFile("t", "/a.md", cb); }),
                        [](const HostDropboxFile &f) { return f.name + " " + f.path + " " + f.content; });
    if (command == "get_desktop_device_info")
        return describe(awaitOutcome<DesktopDeviceInfo>([&](auto cb) { api.getDesktopDeviceInfo(cb); }),
                        [](const DesktopDeviceInfo &i) { return i.deviceId + (i.hasCertificate ? " with" : " without") + " certificate"; });
    if (command == "check_enrollment_status")
        return describe(awaitOutcome<DesktopEnrollmentResult>([&](auto cb) { api.checkEnrollmentStatus(cb); }), enrollmentText);
    if (command == "enroll_desktop_device")
        return describe(awaitOutcome<DesktopEnrollmentResult>([&](auto cb) { api.enrollDesktopDevice("https://b", pins, cb); }),
                        enrollmentText);
    if (command == "unenroll_desktop_device")
        return describe(awaitOutcome<void>([&](auto cb) { api.unenrollDesktopDevice(cb); }));
    // Takes whatever was not matched above. A misspelt command in the table would land here too,
    // and the test would then find no arguments recorded under that name.
    return describe(awaitOutcome<BackendConnectionCheck>([&](auto cb) { api.checkBackendConnection("https://b", pins, cb); }),
                    [](const BackendConnectionCheck &c) {
                        return QStringList{c.reachable ? "reachable" : "unreachable", QString::number(c.status),
                                           c.pinMatched ? "pinned" : "not pinned"}
                            .join(' ');
                    });
}
} // namespace

class TestBridgeHostApi : public QObject
{
    Q_OBJECT
private slots:
    void eachMethodSendsItsCommandAndReadsTheAnswer_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<CommandOutcome>("answer");
        QTest::addColumn<QJsonObject>("expectedArguments");
        QTest::addColumn<QString>("expectedResult");
        const QJsonObject toBackend{{"backendUrl", "https://b"}, {"certificatePins", QJsonArray{"P1", "P2"}}};
        // The error is present but null, which must read the same as a missing one and so ends the
        // text below with a dash.
        const QJsonObject enrolled{{"success", true},
                                   {"enrolled", true},
                                   {"device_id", "d1"},
                                   {"certificate_expires_at", "2031-01-01T00:00:00Z"},
                                   {"error", QJsonValue::Null}};
        const QString enrolledText = QStringLiteral("success enrolled d1 2031-01-01T00:00:00Z -");

        QTest::newRow("open") << "open_url" << CommandOutcome::success() << QJsonObject{{"url", "https://a"}} << "done";
        QTest::newRow("theater probe") << "is_theater_mode" << CommandOutcome::success(true) << QJsonObject{} << "true";
        QTest::newRow("theater toggle") << "toggle_theater_mode" << CommandOutcome::success(false) << QJsonObject{} << "false";
        // A page left empty is still sent with its five keys, each holding an empty text.
        const QJsonObject noPage{{"language", ""}, {"title", ""}, {"heading", ""}, {"message", ""}, {"instruction", ""}};
        QTest::newRow("callback server")
            << "start_oauth_callback_server" << CommandOutcome::success(QJsonObject{{"port", 41234}})
            << QJsonObject{{"anyPort", true},
                           {"pages",
                            QJsonObject{
                                {"failed", noPage},
                                {"cancelled",
                                 QJsonObject{{"language", "de"}, {"title", "t"}, {"heading", "h"}, {"message", "m"}, {"instruction", "i"}}},
                                {"unfinished", noPage}}}}
            << "41234";
        // The answer is a success, but without a port there is no result to give, so the method
        // has to turn it into a failure that names the command.
        QTest::newRow("callback server without a port") << "start_oauth_callback_server" << CommandOutcome::success() << QJsonObject{}
                                                        << "fails: Unexpected answer from start_oauth_callback_server";
        QTest::newRow("sign-in end") << "finish_oauth_callback" << CommandOutcome::success()
                                     << QJsonObject{{"outcome", "cancelled"}, {"reason", "why"}} << "done";
        QTest::newRow("authorize") << "backend_oauth_authorize"
                                   << CommandOutcome::success(QJsonObject{{"authorization_url", "https://a"}, {"state", "s"}})
                                   << QJsonObject{{"provider", "dropbox"}, {"codeVerifier", "v"}, {"redirectUri", "http://r"}}
                                   << "https://a s";
        QTest::newRow("exchange") << "backend_oauth_token_exchange"
                                  << CommandOutcome::success(QJsonObject{
                                         {"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 60}, {"token_type", "bearer"}})
                                  << QJsonObject{{"provider", "dropbox"}, {"code", "c"}, {"codeVerifier", "v"}, {"state", "s"}}
                                  << "a r 60 bearer";
        // Both optional fields are left out of the answer; that must give missing values and not
        // an error.
        QTest::newRow("refresh without refresh token or expiry")
            << "backend_oauth_refresh" << CommandOutcome::success(QJsonObject{{"access_token", "b"}, {"token_type", "bearer"}})
            << QJsonObject{{"provider", "dropbox"}, {"refreshToken", "r"}} << "b - - bearer";
        QTest::newRow("revoke answers null") << "backend_oauth_revoke" << CommandOutcome::success()
                                             << QJsonObject{{"provider", "googledrive"}, {"token", "t"}} << "done";
        QTest::newRow("host's own exchange") << "exchange_oauth_code" << CommandOutcome::success(QJsonObject{{"access_token", "x"}})
                                             << QJsonObject{{"code", "c"}, {"state", "s"}} << "x";
        // Just the number of entries is checked, since the list is handed on as plain JSON.
        QTest::newRow("a null path lists the top folder")
            << "list_dropbox_files" << CommandOutcome::success(QJsonArray{QJsonObject{{"name", "a.md"}}})
            << QJsonObject{{"accessToken", "t"}, {"path", ""}} << "1 entries";
        QTest::newRow("download") << "download_dropbox_file"
                                  << CommandOutcome::success(QJsonObject{{"name", "a.md"}, {"path", "/a.md"}, {"content", "# A"}})
                                  << QJsonObject{{"accessToken", "t"}, {"path", "/a.md"}} << "a.md /a.md # A";
        QTest::newRow("device info") << "get_desktop_device_info"
                                     << CommandOutcome::success(QJsonObject{{"device_id", "d1"}, {"has_certificate", true}})
                                     << QJsonObject{} << "d1 with certificate";
        QTest::newRow("status") << "check_enrollment_status" << CommandOutcome::success(enrolled) << QJsonObject{} << enrolledText;
        QTest::newRow("enroll") << "enroll_desktop_device" << CommandOutcome::success(enrolled) << toBackend << enrolledText;
        // Null is the right answer for this command, while the loop further down expects a text
        // from it to be refused.
        QTest::newRow("unenroll answers null") << "unenroll_desktop_device" << CommandOutcome::success() << QJsonObject{} << "done";
        // Reachable and pinned are separate findings: a status of 200 with an unmatched pin must
        // come through as exactly that.
        QTest::newRow("connection check") << "check_backend_connection"
                                          << CommandOutcome::success(
                                                 QJsonObject{{"reachable", true}, {"status", 200}, {"pinMatched", false}})
                                          << toBackend << "reachable 200 not pinned";

        // A failure reaches the callback with the host's text, whatever the command's type.
        const QStringList failing{"open_url",
                                  "is_theater_mode",
                                  "backend_oauth_authorize",
                                  "backend_oauth_token_exchange",
                                  "backend_oauth_refresh",
                                  "backend_oauth_revoke",
                                  "download_dropbox_file",
                                  "check_enrollment_status",
                                  "enroll_desktop_device",
                                  "unenroll_desktop_device",
                                  "check_backend_connection"};
        // The expected arguments are empty in these rows because the test does not compare them
        // for a failure.
        for (const QString &command : failing) {
            QTest::newRow(qPrintable(command + " fails"))
                << command << CommandOutcome::failure("Backend returned error: 502 Bad Gateway - upstream down") << QJsonObject{}
                << "fails: Backend returned error: 502 Bad Gateway - upstream down";
        }
        // The enrollment commands answer objects; anything else is a disagreement, not a result.
        for (const QString command : {"get_desktop_device_info", "check_enrollment_status", "enroll_desktop_device",
                                      "unenroll_desktop_device", "check_backend_connection"}) {
            // The host reports success here; it is the shape of the answer that is wrong. The text
            // "enrolled" must not pass for an enrollment.
            QTest::newRow(qPrintable(command + " answers a text"))
                << command << CommandOutcome::success("enrolled") << QJsonObject{} << "fails: Unexpected answer from " + command;
        }
    }

    void eachMethodSendsItsCommandAndReadsTheAnswer()
    {
        QFETCH(QString, command);
        QFETCH(CommandOutcome, answer);
        QFETCH(QJsonObject, expectedArguments);
        QFETCH(QString, expectedResult);
        ScriptedHost host;
        // Has to be set before the call, because the handler reads it when the command runs.
        host.answer = answer;
        BridgeHostApi api(host.bridge);
        // The prefix "fails: " is 7 characters long, so mid(7) leaves the bare error text, which
        // the log line carries after the command name. A row that expects success announces no
        // message.
        if (expectedResult.startsWith("fails: "))
            QTest::ignoreMessage(QtWarningMsg, qPrintable("❌ [HostBridge] " + command + " failed: " + expectedResult.mid(7)));

        QCOMPARE(callTyped(api, command), expectedResult);
        // Checked for failing rows as well, so an error that arose before the command was sent
        // cannot pass for the host's own.
        QVERIFY(host.arguments.contains(command));
        if (!expectedResult.startsWith("fails: "))
            QCOMPARE(host.arguments.value(command), expectedArguments);
    }

    void aCommandTheHostLacksFailsWithTheBridgesText()
    {
        ScriptedHost host;
        BridgeHostApi api(host.bridge);
        // The host has no such command, so the text comes from the bridge. It must reach both the
        // log and the caller unchanged.
        QTest::ignoreMessage(QtWarningMsg, "❌ [HostBridge] start_dropbox_oauth failed: Command start_dropbox_oauth not found");
        const auto started = awaitOutcome<QString>([&](auto done) { api.startDropboxOAuth(done); });
        QCOMPARE(started.ok() ? started.value() : started.error(), QStringLiteral("Command start_dropbox_oauth not found"));
    }

    void anAnswerAfterTheApiIsGoneIsDropped()
    {
        ScriptedHost host;
        // Lives outside the inner block, so the callback could still write to it if it were
        // wrongly called after the API is gone.
        bool answered = false;
        {
            // The block ends while the call is still under way, which destroys the API before its
            // answer has been delivered.
            BridgeHostApi api(host.bridge);
            api.isTheaterMode([&answered](const Outcome<bool> &) { answered = true; });
        }
        // Waits until the host has really run the command, and the next line gives its answer a
        // chance to arrive. Without both, answered would be false just because nothing had
        // happened yet.
        QTRY_VERIFY(host.arguments.contains("is_theater_mode"));
        QCoreApplication::processEvents();
        QVERIFY(!answered);
    }

    void theRedirectEventsReachTheirListenersUntilUnsubscribed()
    {
        ScriptedHost host;
        BridgeHostApi api(host.bridge);
        QStringList heard;
        // The returned handle is needed for unsubscribing below. Code and state are joined in one
        // text, so swapped fields would show.
        const auto callback = api.onOAuthCallback([&heard](const OAuthCallbackPayload &p) { heard.append(p.code + "/" + p.state); });
        const auto declined = api.onOAuthCallbackDeclined([&heard](const OAuthDeclined &d) { heard.append(d.error + "@" + d.state); });

        host.bridge.emitEvent("oauth-callback", QJsonObject{{"code", "c1"}, {"state", "s1"}});
        host.bridge.emitEvent("oauth-callback-error", QJsonObject{{"error", "access_denied"}, {"state", "s2"}});
        // Delivery may take a turn of the event loop, hence the waiting comparison. It also
        // requires the two events to arrive in the order they were emitted.
        QTRY_COMPARE(heard, (QStringList{"c1/s1", "access_denied@s2"}));

        api.unsubscribe(callback);
        api.unsubscribe(declined);
        // With the listeners gone, emitting must still return std::nullopt.
        QCOMPARE(host.bridge.emitEvent("oauth-callback", QJsonObject{{"code", "c2"}, {"state", "s3"}}), std::nullopt);
        // Gives a listener that was not really removed the chance to add a third entry before the
        // size is checked.
        QCoreApplication::processEvents();
        QCOMPARE(heard.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestBridgeHostApi)
#include "test_bridge_host_api.moc"
