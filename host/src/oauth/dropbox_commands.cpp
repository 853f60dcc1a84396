/*
 * Signs in to Dropbox with OAuth and PKCE, and lists, downloads and uploads files, all as bridge
 * commands. start creates a verifier and a state, stores them as a pair, starts the callback
 * server and opens the browser. exchangeAndFinish later uses the returned state to get the
 * verifier back, trades it and the code for an access token, and tells the callback server how the
 * sign-in ended. The file commands take that token from their caller on each call and send it
 * through post, which turns any answer outside 2xx into an error text.
 */
#include "oauth/dropbox_commands.h"

#include "bridge/command_bridge.h"
#include "bridge/host_log.h"
#include "oauth/oauth_callback_server.h"
#include "oauth/oauth_state.h"
#include "https/provider_https.h"
#include "https/https_text.h"
#include "providers/dropbox_api_arg.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <openssl/rand.h>

#include <memory>
#include <string_view>

namespace vellumora::host {
namespace {
// RFC 7636's unreserved characters, and the letters and digits of a state.
constexpr std::string_view kVerifierAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
// Letters and digits need no escaping in a URL, which start relies on when it appends the state as
// it is.
constexpr std::string_view kStateAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The longest verifier PKCE allows; raising this would make the authorization invalid.
constexpr int kVerifierLength = 128;
constexpr int kStateLength = 32;

// What the handlers share. State and server are borrowed and must outlive the registered commands;
// settings and opener are owned.
struct Dropbox
{
    OAuthState &state;
    OAuthCallbackServer &server;
    DropboxSettings settings;
    UrlOpener opener;
};

// Characters drawn independently and uniformly from the alphabet with the system's secure
// generator; none when it has no randomness to give.
std::optional<QString> randomText(std::string_view alphabet, int length)
{
    // Bytes at or above the largest multiple of the alphabet's size are drawn again, so that
    // every character is equally likely.
    const unsigned accepted = 256 - 256 % unsigned(alphabet.size());
    QString text;
    text.reserve(length);
    unsigned char bytes[64];
    // Needs an alphabet of 1 to 256 characters. An empty one would divide by zero above, and with
    // more than 256 accepted would be 0 and this loop would never end. Each round draws 64 bytes,
    // so a 128-character verifier takes at least two rounds, and usually three because some bytes
    // are rejected.
    while (text.size() < length) {
        if (RAND_bytes(bytes, int(sizeof bytes)) != 1)
            return std::nullopt;
        for (const unsigned char byte : bytes) {
            // With the 66 verifier characters, 256 % 66 is 58 and accepted is 198: byte 197 gives
            // index 65, the last character, and 198 to 255 are skipped. With the 62 state
            // characters accepted is 248. The length test drops the bytes left over once the text
            // is full.
            if (byte < accepted && text.size() < length)
                text.append(QLatin1Char(alphabet[byte % alphabet.size()]));
        }
    }
    return text;
}

// The 32 hash bytes become 43 characters of URL-safe Base64 without padding, so the result can go
// into a query unescaped. toLatin1 loses nothing because the verifier is plain ASCII, and the hash
// covers the same characters the exchange sends later.
QString s256Challenge(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Escapes the characters that separate form and query fields: "a&b" becomes "a%26b", so a value
// cannot end its field early or start another.
QByteArray encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

// A missing key or a value that is no string gives an empty string, not an error, so callers
// depend on the argument being declared at registration.
QString text(const QJsonObject &arguments, const char *key)
{
    return arguments.value(QLatin1String(key)).toString();
}

// Dropbox's error answers would otherwise become a file's content or an upload's result.
std::optional<QString> refusal(const HttpsAnswer &answer)
{
    if (answer.status >= 200 && answer.status <= 299)
        return std::nullopt;
    return QStringLiteral("Dropbox request failed: %1 - %2")
        .arg(answer.statusText(), bodyTextOr(answer.body, QStringLiteral("Unknown error")));
}

// The answer when it came with a 2xx status, otherwise the failure's text.
std::variant<HttpsAnswer, QString> post(const QString &url, const QString &accessToken, const QList<QByteArray> &headers,
                                        const QByteArray &body)
{
    // The token header comes first and the caller's headers follow, so callers pass just what is
    // particular to their request.
    QList<QByteArray> all{"Authorization: Bearer " + accessToken.toUtf8()};
    all.append(headers);
    auto sent = postToProvider(url, all, body);
    if (auto *failure = std::get_if<HttpsFailure>(&sent))
        return failure->message;
    HttpsAnswer &answer = std::get<HttpsAnswer>(sent);
    logLine("📨 Response status: " + answer.statusText().toStdString());
    if (std::optional<QString> refused = refusal(answer))
        return *refused;
    // answer is a reference into sent, so without the move the whole body, possibly a large file,
    // would be copied. It has to come last, since the status and the body are still read above.
    return std::move(answer);
}

// The body of a content request is the file itself, so the request's arguments travel as JSON in
// this header instead.
QByteArray apiArgument(const QByteArray &json)
{
    return "Dropbox-API-Arg: " + providers::dropboxApiArg(json);
}

CommandOutcome start(const Dropbox &dropbox)
{
    const std::optional<QString> verifier = randomText(kVerifierAlphabet, kVerifierLength);
    const std::optional<QString> state = randomText(kStateAlphabet, kStateLength);
    // Checked before anything is stored, started or opened, so a failure here leaves no half-begun
    // sign-in behind.
    if (!verifier || !state)
        return CommandOutcome::failure(QStringLiteral("The system's secure random generator failed"));
    const QString challenge = s256Challenge(*verifier);
    // Has to happen before the browser opens: the exchange looks the verifier up by this state,
    // and a quick redirect could otherwise arrive before the pair exists.
    dropbox.state.insertPending(*state, *verifier);

    logLine("🚀 Starting OAuth server on localhost:8080...");
    // The redirect reaches the backend first, so a server that cannot listen does not stop
    // the browser step; the sign-in then waits in vain, as it would with no server at all.
    if (const auto started = dropbox.server.start(); std::holds_alternative<std::uint16_t>(started))
        logLine("✅ OAuth server started successfully");
    else
        logLine("⚠️ OAuth server not listening: " + std::get<QString>(started).toStdString());

    // The redirect URI is escaped because it contains colons and slashes; the challenge and the
    // state consist of characters that need no escaping. The exchange must send the same redirect
    // URI again, which holds because both read it from the settings.
    const QString address = dropbox.settings.authorizeUrl + QStringLiteral("/oauth2/authorize?response_type=code&client_id=")
                            + dropbox.settings.appKey + QStringLiteral("&redirect_uri=")
                            + QString::fromLatin1(encoded(dropbox.settings.redirectUri)) + QStringLiteral("&code_challenge=") + challenge
                            + QStringLiteral("&code_challenge_method=S256&state=") + *state;
    logLine("🔐 Dropbox authorization prepared (PKCE S256)");
    logDetail("State", state->toStdString());
    // The length alone is logged, because whoever holds the verifier and the code can complete the
    // exchange.
    logDetail("Code verifier length", std::to_string(verifier->size()));
    // The opener returns a value only on failure, and that value is the reason. On success the
    // caller also receives the address that was opened.
    if (const std::optional<QString> error = dropbox.opener(address))
        return CommandOutcome::failure(QStringLiteral("Failed to open browser: ") + *error);
    logLine("🌐 Dropbox authorization page opened in the system browser");
    return CommandOutcome::success(address);
}

CommandOutcome exchange(const Dropbox &dropbox, const QJsonObject &arguments)
{
    const QString code = text(arguments, "code");
    const QString state = text(arguments, "state");
    logLine("🔄 Starting code-to-token exchange...");
    logDetail("Code length", std::to_string(code.size()));
    logDetail("State", state.toStdString());

    // Ties the redirect to a sign-in that start began. With an unknown state there is no verifier
    // to send, so the command ends here before any request is made.
    const OAuthState::Taken taken = dropbox.state.takePending(state);
    logLine("📋 Pending authorizations: " + std::to_string(taken.pendingBefore));
    if (!taken.codeVerifier) {
        logLine("❌ No code_verifier found for state: " + state.toStdString());
        logDetail("Pending states", quotedList(taken.pendingStates));
        return CommandOutcome::failure(QStringLiteral("Invalid state parameter"));
    }
    logDetail("Code verifier length", std::to_string(taken.codeVerifier->size()));

    // Dropbox hashes code_verifier and compares it with the challenge from the authorization
    // address, so this must be the very text that start hashed.
    const QByteArray form = "client_id=" + encoded(dropbox.settings.appKey) + "&code=" + encoded(code)
                            + "&code_verifier=" + encoded(*taken.codeVerifier)
                            + "&grant_type=authorization_code&redirect_uri=" + encoded(dropbox.settings.redirectUri);
    // Calls postToProvider directly because post adds a bearer token, and there is none yet. For
    // that reason the status is checked here as well.
    const auto sent = postToProvider(dropbox.settings.apiUrl + QStringLiteral("/oauth2/token"),
                                     {"Content-Type: application/x-www-form-urlencoded"}, form);
    if (const auto *failure = std::get_if<HttpsFailure>(&sent)) {
        logLine("❌ Network error during token exchange: " + failure->message.toStdString());
        return CommandOutcome::failure(failure->message);
    }
    const HttpsAnswer &answer = std::get<HttpsAnswer>(sent);
    logLine("📨 Response status: " + answer.statusText().toStdString());
    if (answer.status < 200 || answer.status > 299) {
        const QString body = bodyTextOr(answer.body, QStringLiteral("Unknown error"));
        logLine("❌ Error response from Dropbox: " + body.toStdString());
        return CommandOutcome::failure(QStringLiteral("Token exchange failed: %1 - %2").arg(answer.statusText(), body));
    }
    const std::variant<QJsonValue, QString> parsed = parseJson(answer.body);
    if (const auto *error = std::get_if<QString>(&parsed)) {
        logLine("❌ Error parsing JSON response: " + error->toStdString());
        return CommandOutcome::failure(*error);
    }
    // toObject() on JSON that is no object, such as an array, gives an empty object. That case
    // then ends at the missing access_token check below instead of needing its own.
    const QJsonObject tokens = std::get<QJsonValue>(parsed).toObject();
    // The answer holds the token: the log gets its shape, never its characters.
    logLine("📦 Token response: " + describeJsonBody(QString::fromUtf8(answer.body)).toStdString());
    const QJsonValue accessToken = tokens.value(QLatin1String("access_token"));
    if (!accessToken.isString()) {
        logLine("❌ No access_token field in response");
        return CommandOutcome::failure(QStringLiteral("No access token in response"));
    }
    logLine("✅ Access token received");
    logDetail("Length", std::to_string(accessToken.toString().size()));
    // Only the access token is passed on; other fields of the answer, a refresh token among them,
    // stop here.
    return CommandOutcome::success(QJsonObject{{QStringLiteral("access_token"), accessToken}});
}

// The exchange ends the host's own sign-in: the browser waiting on the callback server hears
// how, and the port is free again.
CommandOutcome exchangeAndFinish(const Dropbox &dropbox, const QJsonObject &arguments)
{
    // exchange has many early returns. Wrapping it gives them a single place where the callback
    // server is told the result, so a new return added there needs no call of its own.
    const CommandOutcome outcome = exchange(dropbox, arguments);
    dropbox.server.finish(outcome.ok() ? SignInEnd::Succeeded : SignInEnd::Failed, outcome.ok() ? QString() : outcome.error());
    return outcome;
}

CommandOutcome list(const Dropbox &dropbox, const QJsonObject &arguments)
{
    // Optional, unlike the bridge's declared arguments: absent or null is the top folder.
    const QJsonValue given = arguments.value(QLatin1String("path"));
    // The bridge does not check this argument because it is not declared, so the type test is made
    // here. Without it a number would turn into an empty string and list the top folder.
    if (!given.isUndefined() && !given.isNull() && !given.isString())
        return CommandOutcome::failure(QStringLiteral("invalid args for command list_dropbox_files: key 'path' must be a string"));
    const QString path = given.toString();
    logLine("📂 Listing Dropbox folder: " + (path.isEmpty() ? std::string("(top)") : path.toStdString()));
    // An absent or null path has become an empty string by now, which is how Dropbox names the top
    // folder. With recursive off, the contents of subfolders are not included.
    const QByteArray body = "{\"path\":" + jsonString(path) + ",\"recursive\":false,\"include_media_info\":false}";
    auto sent = post(dropbox.settings.apiUrl + QStringLiteral("/2/files/list_folder"), text(arguments, "accessToken"),
                     {"Content-Type: application/json"}, body);
    if (const auto *error = std::get_if<QString>(&sent))
        return CommandOutcome::failure(*error);
    const std::variant<QJsonValue, QString> parsed = parseJson(std::get<HttpsAnswer>(sent).body);
    if (const auto *error = std::get_if<QString>(&parsed))
        return CommandOutcome::failure(*error);
    // Each step of this chain tolerates the wrong shape: a non-object answer or a missing key ends
    // as an undefined value, which the array test below rejects.
    const QJsonValue entries = std::get<QJsonValue>(parsed).toObject().value(QLatin1String("entries"));
    if (!entries.isArray())
        return CommandOutcome::failure(QStringLiteral("No entries found"));
    logLine("✅ Entries listed: " + std::to_string(entries.toArray().size()));
    return CommandOutcome::success(entries);
}

CommandOutcome download(const Dropbox &dropbox, const QJsonObject &arguments)
{
    const QString path = text(arguments, "path");
    logLine("📥 Downloading from Dropbox: " + path.toStdString());
    // The empty last argument is the request body; the path travels in the header alone.
    auto sent = post(dropbox.settings.contentUrl + QStringLiteral("/2/files/download"), text(arguments, "accessToken"),
                     {apiArgument("{\"path\":" + jsonString(path) + '}')}, {});
    if (const auto *error = std::get_if<QString>(&sent))
        return CommandOutcome::failure(*error);
    // The content is returned inside a JSON string, so only text can be delivered and a binary
    // file is refused. An empty file is not: the second condition lets a body of no bytes through.
    const QString content = bodyTextOr(std::get<HttpsAnswer>(sent).body, QString());
    if (content.isNull() && !std::get<HttpsAnswer>(sent).body.isEmpty())
        return CommandOutcome::failure(QStringLiteral("Failed to read response body: the file is not valid UTF-8 text"));
    // The name is what follows the last slash: in "/notes/a.txt" that slash is at 6, and mid(7)
    // gives "a.txt". Without a slash lastIndexOf gives -1, and mid(0) keeps the whole path.
    return CommandOutcome::success(QJsonObject{{QStringLiteral("name"), path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)},
                                               {QStringLiteral("path"), path},
                                               {QStringLiteral("content"), content}});
}

CommandOutcome upload(const Dropbox &dropbox, const QJsonObject &arguments)
{
    const QString path = text(arguments, "path");
    logLine("📤 Uploading to Dropbox: " + path.toStdString());
    // The overwrite mode replaces a file that already exists at the path, so the caller has to ask
    // the user beforehand if that matters.
    const QByteArray argument = "{\"path\":" + jsonString(path) + ",\"mode\":\"overwrite\",\"autorename\":true}";
    // The text is sent as UTF-8, the same encoding download expects, so a file written here can be
    // read back unchanged.
    auto sent = post(dropbox.settings.contentUrl + QStringLiteral("/2/files/upload"), text(arguments, "accessToken"),
                     {apiArgument(argument), "Content-Type: application/octet-stream"}, text(arguments, "content").toUtf8());
    if (const auto *error = std::get_if<QString>(&sent))
        return CommandOutcome::failure(*error);
    const std::variant<QJsonValue, QString> parsed = parseJson(std::get<HttpsAnswer>(sent).body);
    if (const auto *error = std::get_if<QString>(&parsed))
        return CommandOutcome::failure(*error);
    return CommandOutcome::success(std::get<QJsonValue>(parsed));
}
} // namespace

void registerDropboxCommands(CommandBridge &bridge, OAuthState &state, OAuthCallbackServer &server, DropboxSettings settings,
                             UrlOpener opener)
{
    // One shared object serves all five handlers and is freed with the last of them. Being const,
    // it cannot have its settings changed between commands, though the state and server it refers
    // to do change.
    const auto dropbox = std::make_shared<const Dropbox>(Dropbox{state, server, std::move(settings), std::move(opener)});
    constexpr auto string = QJsonValue::String;
    bridge.registerCommand(QStringLiteral("start_dropbox_oauth"), {}, CommandThread::Runtime,
                           [dropbox](const QJsonObject &) { return start(*dropbox); });
    // Registers the wrapper and not exchange itself, which would leave the callback server without
    // word of the result.
    bridge.registerCommand(QStringLiteral("exchange_oauth_code"), {{QStringLiteral("code"), string}, {QStringLiteral("state"), string}},
                           CommandThread::Runtime,
                           [dropbox](const QJsonObject &arguments) { return exchangeAndFinish(*dropbox, arguments); });
    // path is left out of the declaration on purpose, since list accepts it missing or null and
    // checks its type itself.
    bridge.registerCommand(QStringLiteral("list_dropbox_files"), {{QStringLiteral("accessToken"), string}}, CommandThread::Runtime,
                           [dropbox](const QJsonObject &arguments) { return list(*dropbox, arguments); });
    bridge.registerCommand(QStringLiteral("download_dropbox_file"),
                           {{QStringLiteral("accessToken"), string}, {QStringLiteral("path"), string}}, CommandThread::Runtime,
                           [dropbox](const QJsonObject &arguments) { return download(*dropbox, arguments); });
    bridge.registerCommand(QStringLiteral("upload_dropbox_file"),
                           {{QStringLiteral("accessToken"), string}, {QStringLiteral("path"), string}, {QStringLiteral("content"), string}},
                           CommandThread::Runtime, [dropbox](const QJsonObject &arguments) { return upload(*dropbox, arguments); });
}

} // namespace vellumora::host
