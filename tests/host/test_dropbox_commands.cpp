/*
 * Drives the Dropbox commands end to end: a DropboxRig registers them on a real bridge, call()
 * invokes one and waits, and the test checks the outcome, the printed log and the requests the
 * fake recorded. A sign-in takes two calls tied together by the state: start_dropbox_oauth returns
 * an address, parseAuthorization() takes challenge and state from it, grantCode() tells the fake
 * of a code for that challenge, and exchange_oauth_code trades code and state for a token. Where a
 * test needs another answer, the rig is pointed at a ScriptedHttpServer or a dead address.
 */
#include "fakes/fake_provider_apis.h"
#include "oauth/dropbox_commands.h"
#include "host/host_fixture.h"
#include "oauth/oauth_callback_server.h"
#include "oauth/oauth_state.h"
#include "host_api/bridge_host_api.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace vellumora::host;
using vellumora::testing::callCommand;
using vellumora::testing::CallResult;
using vellumora::testing::FakeProviderApis;
using vellumora::testing::RecordedRequest;
using vellumora::testing::ScriptedAnswer;
using vellumora::testing::ScriptedHttpServer;

// Lets Mode serve as the type of a test data column and be read back with QFETCH.
Q_DECLARE_METATYPE(vellumora::testing::FakeProviderApis::Mode)

namespace {
// Must read the same in the authorization address, in the token request and in grantCode(); the
// tests never connect to it.
const QString kRedirect = QStringLiteral("https://backend.example/oauth/callback");
// The one token each rig starts out accepting.
const QString kToken = QStringLiteral("sl.valid-token");

// The host's Dropbox commands on a real bridge, against the fake Dropbox, with a browser
// that is a script (xdg-open runs what BROWSER names when no desktop is detected).
struct DropboxRig
{
    // An empty apiUrl means the rig's own fake; any other address takes its place for both the API
    // and the content requests. The default opener is the host's real one, which ends in the
    // browser script set up by initTestCase().
    explicit DropboxRig(const QString &apiUrl = {}, UrlOpener opener = openWithDesktopHandler)
    {
        const QString base = apiUrl.isEmpty() ? apis.baseUrl() : apiUrl;
        registerDropboxCommands(bridge, state, server,
                                {QStringLiteral("k7m2x9q4w8d3v5p"), base, base, QStringLiteral("https://www.dropbox.com"), kRedirect},
                                std::move(opener));
        apis.validTokens = {kToken};
    }

    // What the browser script was asked to open, in order.
    QStringList opened() const
    {
        // A missing log means that no browser has run yet and reads as an empty list, so a test
        // can poll this until the script has written.
        QFile file(browserLog());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList();
    }

    static QString browserLog() { return browserDir().filePath(QStringLiteral("opened.txt")); }
    static QTemporaryDir &browserDir()
    {
        // One directory for the whole run, made on first use and removed at exit. The script in it
        // and the log are shared by all rigs, which is why init() deletes the log.
        static QTemporaryDir dir;
        return dir;
    }

    QList<RecordedRequest> requestsTo(const QByteArray &target) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : apis.requests()) {
            if (request.target == target)
                found.append(request);
        }
        return found;
    }

    CallResult call(const QString &name, const QJsonObject &arguments = {}) { return callCommand(bridge, name, arguments); }

    // The order matters: server is built from bridge, so bridge has to be declared before it.
    // Members are destroyed in reverse, which takes down the server first and the fake last.
    FakeProviderApis apis;
    OAuthState state;
    CommandBridge bridge{std::make_unique<AsyncRuntime>(2)};
    // Any free port: these tests need the server started, not reachable at 8080.
    OAuthCallbackServer server{bridge, 0};
};

// Both fields are empty when the address did not have the expected shape, so an empty state is the
// sign of a bad address.
struct Authorization
{
    QString challenge;
    QString state;
};

// The challenge and state of an authorization address, checked against its fixed parts.
Authorization parseAuthorization(const QString &address)
{
    // The whole address is matched, parameter order included. The 43 characters of the challenge
    // are a SHA-256 digest of 32 bytes in base64url without padding: 256 bits at 6 per character
    // make 42.7, so 43.
    static const QRegularExpression shape(
        QStringLiteral("^https://www\\.dropbox\\.com/oauth2/authorize\\?response_type=code&client_id=k7m2x9q4w8d3v5p"
                       "&redirect_uri=https%3A%2F%2Fbackend\\.example%2Foauth%2Fcallback&code_challenge=([A-Za-z0-9_-]{43})"
                       "&code_challenge_method=S256&state=([A-Za-z0-9]{32})$"));
    const QRegularExpressionMatch match = shape.match(address);
    if (!match.hasMatch())
        return {};
    return {match.captured(1), match.captured(2)};
}

// Runs one wrapper of the UI layer's host bridge to its answer.
template<typename T>
std::optional<vellumora::ui::Outcome<T>> answerOf(const std::function<void(vellumora::ui::Callback<T>)> &start)
{
    std::optional<vellumora::ui::Outcome<T>> outcome;
    start([&outcome](const vellumora::ui::Outcome<T> &answer) { outcome = answer; });
    // Left empty when no answer comes: the caller's checks then fail.
    (void)QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 30000);
    return outcome;
}

// The S256 challenge of a verifier, worked out apart from the host's code so the two can be
// compared. For 32 bytes base64url ends in one '=', which has to go to leave 43 characters.
QString s256(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

class TestDropboxCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString script = DropboxRig::browserDir().filePath(QStringLiteral("browser.sh"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + DropboxRig::browserLog().toUtf8() + "'\n");
        // Closed before it is used, so the text is written out and the script is no longer open
        // for writing when something runs it.
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("BROWSER", script.toUtf8());
        // No desktop: xdg-open falls back to BROWSER.
        for (const char *variable :
             {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            qunsetenv(variable);
    }

    // Runs before every test and every data row, so opened() never shows addresses of an earlier
    // one.
    void init() { QFile::remove(DropboxRig::browserLog()); }

    // The redirect address comes from the backend's base URL with /oauth/callback added; the other
    // values are built in, and an environment variable replaces just its own value.
    void settingsAreBuiltInAndOverridable()
    {
        vellumora::endpoints::BackendSettings backend;
        backend.baseUrl = QStringLiteral("https://api.vellumora.app");
        const DropboxSettings builtIn = DropboxSettings::fromEnvironment(backend);
        QCOMPARE(builtIn.appKey, QStringLiteral("k7m2x9q4w8d3v5p"));
        QCOMPARE(builtIn.apiUrl, QStringLiteral("https://api.dropboxapi.com"));
        QCOMPARE(builtIn.contentUrl, QStringLiteral("https://content.dropboxapi.com"));
        QCOMPARE(builtIn.authorizeUrl, QStringLiteral("https://www.dropbox.com"));
        QCOMPARE(builtIn.redirectUri, QStringLiteral("https://api.vellumora.app/oauth/callback"));
        qputenv("VELLUMORA_DROPBOX_APP_KEY", "otherkey");
        qputenv("VELLUMORA_DROPBOX_AUTHORIZE_URL", "http://127.0.0.1:9");
        const DropboxSettings overridden = DropboxSettings::fromEnvironment(backend);
        // Removed before the checks, since a failing QCOMPARE returns and would leave the
        // overrides in place for later tests.
        qunsetenv("VELLUMORA_DROPBOX_APP_KEY");
        qunsetenv("VELLUMORA_DROPBOX_AUTHORIZE_URL");
        QCOMPARE(overridden.appKey, QStringLiteral("otherkey"));
        QCOMPARE(overridden.authorizeUrl, QStringLiteral("http://127.0.0.1:9"));
    }

    void signInThroughTheBrowserAndExchangeTheCodeOnce()
    {
        DropboxRig rig;
        const CallResult started = rig.call("start_dropbox_oauth");
        QVERIFY2(started.outcome.ok(), qPrintable(started.error()));
        const QString address = started.outcome.value().toString();
        const Authorization authorization = parseAuthorization(address);
        QVERIFY2(!authorization.state.isEmpty(), qPrintable(address));
        // The browser script is a process of its own and may write its line after the command has
        // answered, hence the wait.
        QTRY_COMPARE(rig.opened(), QStringList{address});
        QVERIFY(started.log.contains("🚀 Starting OAuth server on localhost:8080...\n"));
        QVERIFY(started.log.contains("✅ OAuth server started successfully\n"));
        QVERIFY(rig.server.port() != 0);

        rig.apis.dropbox.grantCode("code-from-dropbox", authorization.challenge, kRedirect);
        const CallResult exchanged = rig.call("exchange_oauth_code", {{"code", "code-from-dropbox"}, {"state", authorization.state}});
        QVERIFY2(exchanged.outcome.ok(), qPrintable(exchanged.error()));
        QCOMPARE(exchanged.object(), (QJsonObject{{"access_token", "sl.fake-dropbox-access-1"}}));
        // The exchange ends the sign-in: the callback server no longer listens.
        QCOMPARE(rig.server.port(), std::uint16_t(0));

        const QList<RecordedRequest> tokenRequests = rig.requestsTo("/oauth2/token");
        QCOMPARE(tokenRequests.size(), qsizetype(1));
        QCOMPARE(tokenRequests.first().headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        const QUrlQuery form(QString::fromUtf8(tokenRequests.first().body));
        QStringList names;
        for (const auto &[name, value] : form.queryItems())
            names.append(name);
        // A list, not a set: the fields have to come in this order and none may be added.
        QCOMPARE(names, (QStringList{"client_id", "code", "code_verifier", "grant_type", "redirect_uri"}));
        QCOMPARE(form.queryItemValue("client_id"), QStringLiteral("k7m2x9q4w8d3v5p"));
        QCOMPARE(form.queryItemValue("grant_type"), QStringLiteral("authorization_code"));
        // Full decoding turns %3A%2F%2F back into ://, so the value compares with kRedirect as
        // written.
        QCOMPARE(form.queryItemValue("redirect_uri", QUrl::FullyDecoded), kRedirect);
        const QString verifier = form.queryItemValue("code_verifier", QUrl::FullyDecoded);
        QVERIFY2(QRegularExpression("^[A-Za-z0-9._~-]{128}$").match(verifier).hasMatch(), qPrintable(verifier));
        // Ties the two halves together: the browser only carried the hash, and the verifier sent
        // now has to hash to that same value.
        QCOMPARE(s256(verifier), authorization.challenge);

        // The state is not among them, since the log of the second try below names it, and of the
        // verifier only the length is printed.
        for (const QString &secret : {verifier, QStringLiteral("code-from-dropbox"), QStringLiteral("sl.fake-dropbox-access-1")}) {
            QVERIFY2(!started.log.contains(secret) && !exchanged.log.contains(secret), qPrintable(secret));
        }
        QVERIFY(exchanged.log.contains("🔄 Starting code-to-token exchange...\n"));
        QVERIFY(exchanged.log.contains("📨 Response status: 200 OK\n"));
        QVERIFY(exchanged.log.contains("Code verifier length: 128"));

        // The state was used up by the first exchange, so this one is refused before anything is
        // sent: the count of token requests stays at 1.
        const CallResult again = rig.call("exchange_oauth_code", {{"code", "code-from-dropbox"}, {"state", authorization.state}});
        QCOMPARE(again.error(), QStringLiteral("Invalid state parameter"));
        QVERIFY(again.log.contains("❌ No code_verifier found for state: " + authorization.state));
        QCOMPARE(rig.requestsTo("/oauth2/token").size(), qsizetype(1));
    }

    // A second start must not replace the first: each has its own state and challenge, and using
    // up one leaves the other open to its own exchange.
    void twoStartsLeaveBothPending()
    {
        DropboxRig rig;
        const Authorization first = parseAuthorization(rig.call("start_dropbox_oauth").outcome.value().toString());
        const Authorization second = parseAuthorization(rig.call("start_dropbox_oauth").outcome.value().toString());
        QVERIFY(!first.state.isEmpty() && !second.state.isEmpty());
        QVERIFY(first.state != second.state);
        QVERIFY(first.challenge != second.challenge);
        rig.apis.dropbox.grantCode("code-1", first.challenge, kRedirect);
        rig.apis.dropbox.grantCode("code-2", second.challenge, kRedirect);

        QVERIFY(rig.call("exchange_oauth_code", {{"code", "code-1"}, {"state", first.state}}).outcome.ok());
        QCOMPARE(rig.call("exchange_oauth_code", {{"code", "code-1"}, {"state", first.state}}).error(),
                 QStringLiteral("Invalid state parameter"));
        QVERIFY(rig.call("exchange_oauth_code", {{"code", "code-2"}, {"state", second.state}}).outcome.ok());
    }

    // The command fails, yet the state it made stays valid, so the address handed to the opener
    // can still be completed by an exchange.
    void aBrowserThatCannotOpenFailsAndKeepsTheSignInPending()
    {
        QString asked;
        DropboxRig rig({}, [&asked](const QString &url) -> std::optional<QString> {
            asked = url;
            return QStringLiteral("no browser here");
        });
        QCOMPARE(rig.call("start_dropbox_oauth").error(), QStringLiteral("Failed to open browser: no browser here"));
        const Authorization authorization = parseAuthorization(asked);
        rig.apis.dropbox.grantCode("code-1", authorization.challenge, kRedirect);
        QVERIFY(rig.call("exchange_oauth_code", {{"code", "code-1"}, {"state", authorization.state}}).outcome.ok());
    }

    // Each row fails the exchange at another point: the fake refuses a code it was never granted,
    // answers with a server error, or is replaced by a body without a token, by one that is not
    // JSON, or by an address where nothing listens.
    void failedExchangesConsumeTheState_data()
    {
        QTest::addColumn<QString>("answer"); // "fake", "dead", or a scripted body answered with status 200
        QTest::addColumn<bool>("granted");
        QTest::addColumn<FakeProviderApis::Mode>("mode");
        QTest::addColumn<QString>("error");
        const auto normal = FakeProviderApis::Mode::Normal;
        QTest::newRow("code refused") << "fake" << false << normal
                                      << "Token exchange failed: 400 Bad Request - "
                                         "{\"error\":\"invalid_grant\",\"error_description\":\"code doesn't exist or has expired\"}";
        QTest::newRow("server trouble") << "fake" << true << FakeProviderApis::Mode::ServerError
                                        << "Token exchange failed: 500 Internal Server Error - upstream trouble";
        QTest::newRow("no access token") << R"({"token_type":"bearer"})" << true << normal << "No access token in response";
        QTest::newRow("not JSON") << "<html>" << true << normal << "illegal value at offset 1";
        // No fixed text, as the message comes from the network layer and the port changes from run
        // to run; the test looks for the host address in it instead.
        QTest::newRow("unreachable") << "dead" << true << normal << "";
    }

    // After the failure the same exchange is tried once more and has to be refused for its state,
    // which shows that a state is used up by the attempt and not by success.
    void failedExchangesConsumeTheState()
    {
        QFETCH(QString, answer);
        QFETCH(bool, granted);
        QFETCH(FakeProviderApis::Mode, mode);
        QFETCH(QString, error);
        ScriptedHttpServer scripted;
        scripted.setAnswer(ScriptedAnswer{200, answer.toUtf8()});
        // An empty address keeps the rig on its own fake. Any answer other than "fake" and "dead"
        // is itself the body that scripted sends.
        const QString apiUrl = answer == "fake" ? QString() : answer == "dead" ? ScriptedHttpServer::deadBaseUrl() : scripted.baseUrl();
        DropboxRig rig(apiUrl);
        // The start has to succeed in every row, even where the API address is dead, or there
        // would be no state to use up.
        const Authorization authorization = parseAuthorization(rig.call("start_dropbox_oauth").outcome.value().toString());
        if (granted)
            rig.apis.dropbox.grantCode("code-1", authorization.challenge, kRedirect);
        // Set only after the start, so the trouble meets the exchange alone.
        rig.apis.mode = mode;

        const CallResult exchanged = rig.call("exchange_oauth_code", {{"code", "code-1"}, {"state", authorization.state}});
        QVERIFY(!exchanged.outcome.ok());
        if (error.isEmpty()) {
            QVERIFY2(exchanged.error().contains("127.0.0.1"), qPrintable(exchanged.error()));
            QVERIFY(exchanged.log.contains("❌ Network error during token exchange: " + exchanged.error()));
        } else {
            QCOMPARE(exchanged.error(), error);
        }
        // Back to normal, so the fake's trouble cannot be what fails the second try.
        rig.apis.mode = FakeProviderApis::Mode::Normal;
        QCOMPARE(rig.call("exchange_oauth_code", {{"code", "code-1"}, {"state", authorization.state}}).error(),
                 QStringLiteral("Invalid state parameter"));
    }

    // sentPath is the JSON text expected in the request, quotes included: a path left out, a null
    // one and an empty one all go out as "".
    void listDropboxFiles_data()
    {
        QTest::addColumn<QJsonValue>("path"); // undefined: left out
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("sentPath");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("error");
        QTest::newRow("no path is the top") << QJsonValue(QJsonValue::Undefined) << kToken << QByteArray(R"("")")
                                            << QStringList{"Scripts", "top.md"} << "";
        QTest::newRow("null path is the top") << QJsonValue() << kToken << QByteArray(R"("")") << QStringList{"Scripts", "top.md"} << "";
        QTest::newRow("a folder") << QJsonValue("/Scripts") << kToken << QByteArray(R"("/Scripts")") << QStringList{"talk.md"} << "";
        QTest::newRow("a missing folder")
            << QJsonValue("/gone") << kToken << QByteArray(R"("/gone")") << QStringList{}
            << R"(Dropbox request failed: 409 Conflict - {"error":{".tag":"path","path":{".tag":"not_found"}},"error_summary":"path/not_found/.."})";
        QTest::newRow("revoked token")
            << QJsonValue("") << "sl.revoked" << QByteArray(R"("")") << QStringList{}
            << R"(Dropbox request failed: 401 Unauthorized - {"error":{".tag":"expired_access_token"},"error_summary":"expired_access_token/"})";
        QTest::newRow("path of the wrong type") << QJsonValue(7) << kToken << QByteArray() << QStringList{}
                                                << "invalid args for command list_dropbox_files: key 'path' must be a string";
    }

    void listDropboxFiles()
    {
        QFETCH(QJsonValue, path);
        QFETCH(QString, token);
        QFETCH(QByteArray, sentPath);
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        DropboxRig rig;
        rig.apis.dropbox.addFile("/Scripts/talk.md", "x");
        rig.apis.dropbox.addFile("/top.md", "y");
        QJsonObject arguments{{"accessToken", token}};
        // Leaves the key out altogether, which the command must treat like the null of the second
        // row.
        if (!path.isUndefined())
            arguments.insert("path", path);

        const CallResult listed = rig.call("list_dropbox_files", arguments);
        QCOMPARE(listed.error(), error);
        QVERIFY(!listed.log.contains(token));
        // The JSON text "" is two characters long, so only the row with the wrong type ends here;
        // its call was refused before any request was sent.
        if (sentPath.isEmpty()) {
            QVERIFY(rig.apis.requests().isEmpty());
            return;
        }
        const RecordedRequest &request = rig.apis.requests().first();
        QCOMPARE(request.target, QByteArray("/2/files/list_folder"));
        QCOMPARE(request.headers.value("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // Compared byte for byte, so the order of the keys counts too.
        QCOMPARE(request.body, R"({"path":)" + sentPath + R"(,"recursive":false,"include_media_info":false})");
        if (!error.isEmpty())
            return;
        QStringList listedNames;
        for (const QJsonValue entry : listed.outcome.value().toArray())
            listedNames.append(entry.toObject().value("name").toString());
        QCOMPARE(listedNames, names);
        // As Dropbox sent it, tags and all.
        QCOMPARE(listed.outcome.value().toArray().first().toObject().value(".tag").toString(),
                 names.first() == "Scripts" ? QStringLiteral("folder") : QStringLiteral("file"));
    }

    // A 200 without an entries list is an error for the command, not an empty folder.
    void anAnswerWithoutEntriesFindsNone()
    {
        ScriptedHttpServer scripted;
        scripted.setAnswer(ScriptedAnswer{200, R"({"has_more":false})"});
        DropboxRig rig(scripted.baseUrl());
        QCOMPARE(rig.call("list_dropbox_files", {{"accessToken", kToken}}).error(), QStringLiteral("No entries found"));
    }

    void downloadDropboxFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("a script") << "/Scripts/talk.md" << QByteArray(R"({"path":"/Scripts/talk.md"})") << "talk.md"
                                  << "";
        QTest::newRow("non-ASCII name") << QStringLiteral("/Guiones/Índice.md") << QByteArray(R"({"path":"/Guiones/\u00cdndice.md"})")
                                        << QStringLiteral("Índice.md") << "";
        QTest::newRow("missing")
            << "/gone.md" << QByteArray(R"({"path":"/gone.md"})") << ""
            << R"(Dropbox request failed: 409 Conflict - {"error":{".tag":"path","path":{".tag":"not_found"}},"error_summary":"path/not_found/.."})";
    }

    void downloadDropboxFile()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, header);
        QFETCH(QString, name);
        QFETCH(QString, error);
        DropboxRig rig;
        // The umlauts show that the downloaded bytes are read as UTF-8.
        const QString content = QStringLiteral("# Grüße\n");
        rig.apis.dropbox.addFile("/Scripts/talk.md", content.toUtf8());
        rig.apis.dropbox.addFile(QStringLiteral("/Guiones/Índice.md"), content.toUtf8());

        const CallResult downloaded = rig.call("download_dropbox_file", {{"accessToken", kToken}, {"path", path}});
        QCOMPARE(downloaded.error(), error);
        const RecordedRequest &request = rig.apis.requests().first();
        QCOMPARE(request.target, QByteArray("/2/files/download"));
        QCOMPARE(request.headers.value("dropbox-api-arg"), header);
        // The path goes in the header, so the request carries neither a body nor a content type.
        QVERIFY(request.body.isEmpty());
        QVERIFY(!request.headers.contains("content-type"));
        if (error.isEmpty())
            QCOMPARE(downloaded.object(), (QJsonObject{{"name", name}, {"path", path}, {"content", content}}));
    }

    // The name is what follows the last slash: /Scripts/talk.md gives talk.md. With no slash in
    // the path, the whole of it is the name.
    void aDownloadedPathWithoutSlashIsItsOwnName()
    {
        ScriptedHttpServer scripted;
        scripted.setAnswer(ScriptedAnswer{200, "hello", "application/octet-stream"});
        DropboxRig rig(scripted.baseUrl());
        const CallResult downloaded = rig.call("download_dropbox_file", {{"accessToken", kToken}, {"path", "talk.md"}});
        QCOMPARE(downloaded.object(), (QJsonObject{{"name", "talk.md"}, {"path", "talk.md"}, {"content", "hello"}}));
    }

    void fileCommandsFailWhenDropboxIsUnreachable_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::newRow("list") << "list_dropbox_files" << QJsonObject{{"accessToken", kToken}};
        QTest::newRow("download") << "download_dropbox_file" << QJsonObject{{"accessToken", kToken}, {"path", "/a.md"}};
        QTest::newRow("upload") << "upload_dropbox_file" << QJsonObject{{"accessToken", kToken}, {"path", "/a.md"}, {"content", "x"}};
    }

    void fileCommandsFailWhenDropboxIsUnreachable()
    {
        QFETCH(QString, command);
        QFETCH(QJsonObject, arguments);
        // Kept in a variable because another call may pick another port, and the error must name
        // the one the rig was given.
        const QString dead = ScriptedHttpServer::deadBaseUrl();
        DropboxRig rig(dead);
        const CallResult result = rig.call(command, arguments);
        // curl names the address it could not reach.
        QVERIFY2(result.error().contains(QStringLiteral("127.0.0.1 port %1").arg(QUrl(dead).port())), qPrintable(result.error()));
    }

    // The typed host API's argument names are the ones the commands read.
    void theUiLayersHostApiReachesTheCommands()
    {
        using namespace vellumora::ui;
        // The calls go through BridgeHostApi and not by command name, so an argument or field
        // named differently on the two sides fails a check here.
        DropboxRig rig;
        rig.apis.dropbox.addFile("/Scripts/talk.md", "hello");
        BridgeHostApi host(rig.bridge);

        // A null path lists the top folder, where Scripts exists because a file was added below
        // it.
        const auto listed = answerOf<QJsonValue>([&](auto done) { host.listDropboxFiles(kToken, QString(), done); });
        QVERIFY(listed && listed->ok());
        QCOMPARE(listed->value().toArray().first().toObject().value("name").toString(), QStringLiteral("Scripts"));
        const auto uploaded = answerOf<QJsonValue>([&](auto done) { host.uploadDropboxFile(kToken, "/Scripts/new.md", "text", done); });
        QVERIFY(uploaded && uploaded->ok());
        QCOMPARE(uploaded->value().toObject().value("path_lower").toString(), QStringLiteral("/scripts/new.md"));
        const auto downloaded = answerOf<HostDropboxFile>([&](auto done) { host.downloadDropboxFile(kToken, "/Scripts/new.md", done); });
        QVERIFY(downloaded && downloaded->ok());
        QCOMPARE(downloaded->value().name, QStringLiteral("new.md"));
        QCOMPARE(downloaded->value().content, QStringLiteral("text"));

        const auto started = answerOf<QString>([&](auto done) { host.startDropboxOAuth(done); });
        QVERIFY(started && started->ok());
        const Authorization authorization = parseAuthorization(started->value());
        rig.apis.dropbox.grantCode("code-1", authorization.challenge, kRedirect);
        const auto exchanged = answerOf<HostOAuthResponse>([&](auto done) { host.exchangeOAuthCode("code-1", authorization.state, done); });
        QVERIFY(exchanged && exchanged->ok());
        QCOMPARE(exchanged->value().accessToken, QStringLiteral("sl.fake-dropbox-access-1"));
    }

    // storedPath is the lower-case path under which the fake is asked for the file, since Dropbox
    // paths ignore case: uploading /Scripts/Talk.md lands on the existing /Scripts/talk.md. It
    // stays empty in the row that fails.
    void uploadDropboxFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("storedPath");
        QTest::addColumn<QString>("error");
        QTest::newRow("replaces a file") << "/Scripts/Talk.md"
                                         << QByteArray(R"({"path":"/Scripts/Talk.md","mode":"overwrite","autorename":true})")
                                         << "/scripts/talk.md"
                                         << "";
        QTest::newRow("non-ASCII name") << QStringLiteral("/Señal.md")
                                        << QByteArray(R"({"path":"/Se\u00f1al.md","mode":"overwrite","autorename":true})")
                                        << QStringLiteral("/señal.md") << "";
        QTest::newRow("below a file")
            << "/Scripts/talk.md/x.md" << QByteArray(R"({"path":"/Scripts/talk.md/x.md","mode":"overwrite","autorename":true})") << ""
            << R"(Dropbox request failed: 409 Conflict - {"error":{".tag":"path","reason":{".tag":"conflict","conflict":{".tag":"file"}}},"error_summary":"path/conflict/file/.."})";
    }

    void uploadDropboxFile()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, header);
        QFETCH(QString, storedPath);
        QFETCH(QString, error);
        DropboxRig rig;
        rig.apis.dropbox.addFile("/Scripts/talk.md", "old");
        // The check mark and the CR LF show that the text is sent as UTF-8 with its line ends
        // untouched. It is 7 characters but 4 + 3 + 2 = 9 bytes, and the size in the answer must
        // be the 9.
        const QString content = QStringLiteral("new ✓\r\n");

        const CallResult uploaded = rig.call("upload_dropbox_file", {{"accessToken", kToken}, {"path", path}, {"content", content}});
        QCOMPARE(uploaded.error(), error);
        const RecordedRequest &request = rig.apis.requests().first();
        QCOMPARE(request.target, QByteArray("/2/files/upload"));
        QCOMPARE(request.headers.value("dropbox-api-arg"), header);
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(request.body, content.toUtf8());
        if (!error.isEmpty()) {
            // A refused upload must leave the stored text as it was.
            QCOMPARE(rig.apis.dropbox.entry("/Scripts/talk.md")->content, QByteArray("old"));
            return;
        }
        QCOMPARE(uploaded.object().value("path_lower").toString(), storedPath);
        QCOMPARE(uploaded.object().value("size").toInt(), int(content.toUtf8().size()));
        QVERIFY(uploaded.object().contains("rev"));
        QCOMPARE(rig.apis.dropbox.entry(storedPath)->content, content.toUtf8());
    }
};

// Runs without a GUI but with an event loop, which the waits turn so that sockets and the bridge
// can do their work.
QTEST_GUILESS_MAIN(TestDropboxCommands)
#include "test_dropbox_commands.moc"
