/*
 * Forwards four OAuth commands from the bridge to the service backend and hands back its answer or
 * one error text. Each handler loads the enrollment record, turns the command's arguments into a
 * JSON body and sends it through postWithIdentity. It then blanks the private key in its record
 * before it looks at the result. Code exchange and refresh share tokenRequest, while authorize and
 * revoke run the same steps with their own treatment of the answer. The handlers share one
 * constant Proxy and keep nothing between calls.
 */
#include "oauth/backend_oauth_proxy.h"

#include "bridge/command_bridge.h"
#include "bridge/host_log.h"
#include "enrollment/certificate_store.h"
#include "https/https_text.h"
#include "https/pinned_https_client.h"
#include "https/trust_anchors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace vellumora::host {
namespace {
// What the handlers share. The store is borrowed and the settings are owned; constness of a Proxy
// does not extend through the reference, so handlers holding a const Proxy can still call any
// method of the store.
struct Proxy
{
    CertificateStore &store;
    endpoints::BackendSettings settings;
};

// The provider comes from the caller: encoded, it can only ever name one path segment.
QString endpoint(const endpoints::BackendSettings &settings, const char *path, const QString &provider)
{
    // The three parts are joined without adding a slash, so path has to begin and end with one and
    // baseUrl should end without one. Provider "a/b" under "/oauth/token/" becomes
    // "/oauth/token/a%2Fb", one segment rather than two.
    return settings.baseUrl + QLatin1String(path) + QString::fromLatin1(QUrl::toPercentEncoding(provider));
}

// Builds a new client for each request from the record's pins, the trust anchors and the client
// identity. Trouble in the preparation is returned as an HttpsFailure too, so callers have a
// single failure type to handle, whether or not anything was sent.
std::variant<HttpsAnswer, HttpsFailure> postWithIdentity(const Proxy &proxy, const EnrollmentRecord &record, const QString &url,
                                                         const QJsonObject &body)
{
    std::variant<std::string, QString> anchors = trustAnchorsPem(proxy.settings.extraCaFile);
    if (auto *error = std::get_if<QString>(&anchors))
        return HttpsFailure{*error};
    auto created = PinnedHttpsClient::create(record.pins, std::move(std::get<std::string>(anchors)),
                                             ClientIdentity{record.certificatePem.toUtf8(), record.privateKeyPem.toUtf8()});
    if (auto *error = std::get_if<QString>(&created))
        return HttpsFailure{*error};
    // The client is owned by created, so it lives until the post has returned its answer and is
    // destroyed with this call.
    return std::get<std::unique_ptr<PinnedHttpsClient>>(created)->post(url, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

CommandOutcome authorize(const Proxy &proxy, const QJsonObject &arguments)
{
    // Only the provider and the redirect URI go to the log. The code verifier is the secret half
    // of PKCE and has to stay out of it.
    const QString provider = arguments.value(QLatin1String("provider")).toString();
    logLine("🔐 [Backend OAuth] Requesting authorization URL from backend with mTLS");
    logDetail("Provider", provider.toStdString());
    logDetail("Redirect URI", arguments.value(QLatin1String("redirectUri")).toString().toStdString());
    std::variant<EnrollmentRecord, QString> loaded = proxy.store.load();
    if (const auto *error = std::get_if<QString>(&loaded))
        return CommandOutcome::failure(QStringLiteral("Failed to retrieve certificate: ") + *error);
    EnrollmentRecord &record = std::get<EnrollmentRecord>(loaded);

    // The names change here from the bridge's camel case to the backend's snake case. The state
    // key is sent with an explicit JSON null rather than left out.
    const QJsonObject body{{"code_verifier", arguments.value(QLatin1String("codeVerifier"))},
                           {"redirect_uri", arguments.value(QLatin1String("redirectUri"))},
                           {"state", QJsonValue::Null}};
    const auto sent = postWithIdentity(proxy, record, endpoint(proxy.settings, "/oauth/authorize/", provider), body);
    // Placed ahead of the first return after the request, so a failed request also leaves no key
    // text in this record. The identity has been handed over by then, and the record must not be
    // used for another request afterwards.
    record.privateKeyPem.fill(QLatin1Char('\0'));
    if (const auto *failure = std::get_if<HttpsFailure>(&sent))
        return CommandOutcome::failure(QStringLiteral("Request failed: ") + failure->message);
    const HttpsAnswer &answer = std::get<HttpsAnswer>(sent);
    logLine("📥 Response status: " + answer.statusText().toStdString());
    // Anything outside 2xx is a failure, redirects included: a 302 ends here and its body is never
    // parsed as a result.
    if (answer.status < 200 || answer.status > 299) {
        return CommandOutcome::failure(QStringLiteral("Backend returned error %1: %2")
                                           .arg(answer.statusText(), bodyTextOr(answer.body, QStringLiteral("Unknown error"))));
    }
    const std::variant<QJsonValue, QString> parsed = parseJson(answer.body);
    if (const auto *error = std::get_if<QString>(&parsed))
        return CommandOutcome::failure(QStringLiteral("Failed to parse response: ") + *error);
    logLine("✅ Authorization URL received from backend");
    // The parsed JSON goes to the caller as it came; no field of it is checked here.
    return CommandOutcome::success(std::get<QJsonValue>(parsed));
}

// The exchange and the renewal: both answer with tokens.
CommandOutcome tokenRequest(const Proxy &proxy, const char *path, const QString &provider, const QJsonObject &body, bool bodyInParseError)
{
    logLine("📜 Loading client certificate from Keychain...");
    // Loaded anew for each request, so no record is held between commands and the blanking below
    // affects this call's record only.
    std::variant<EnrollmentRecord, QString> loaded = proxy.store.load();
    if (const auto *error = std::get_if<QString>(&loaded))
        return CommandOutcome::failure(QStringLiteral("Failed to load certificate: ") + *error);
    EnrollmentRecord &record = std::get<EnrollmentRecord>(loaded);
    const auto sent = postWithIdentity(proxy, record, endpoint(proxy.settings, path, provider), body);
    record.privateKeyPem.fill(QLatin1Char('\0'));
    if (const auto *failure = std::get_if<HttpsFailure>(&sent))
        return CommandOutcome::failure(QStringLiteral("HTTP request failed: ") + failure->message);
    const HttpsAnswer &answer = std::get<HttpsAnswer>(sent);
    logLine("📥 Response status: " + answer.statusText().toStdString());
    // The null fallback serves as a marker for a body that could not be read as text. The test for
    // an empty body keeps an answer with no content from being mistaken for that case. Both come
    // before the status check, so an unreadable error answer is reported as unreadable, with its
    // status in the log.
    const QString text = bodyTextOr(answer.body, QString());
    if (text.isNull() && !answer.body.isEmpty())
        return CommandOutcome::failure(QStringLiteral("Failed to read response body: the body is not valid UTF-8 text"));
    // The body holds the tokens: the log gets its shape, never its characters.
    logLine("📄 Response body: " + describeJsonBody(text).toStdString());
    // Both values go into one arg() call, which substitutes them in a single pass. With chained
    // calls, a "%2" inside the first value would be taken for a placeholder.
    if (answer.status < 200 || answer.status > 299)
        return CommandOutcome::failure(QStringLiteral("Backend returned error: %1 - %2").arg(answer.statusText(), text));
    // Parsed from the raw bytes; text serves only the log and the error messages.
    const std::variant<QJsonValue, QString> parsed = parseJson(answer.body);
    if (const auto *error = std::get_if<QString>(&parsed)) {
        const QString failure = QStringLiteral("Failed to parse JSON response: ") + *error;
        return CommandOutcome::failure(bodyInParseError ? failure + QStringLiteral(" - Body was: ") + text : failure);
    }
    return CommandOutcome::success(std::get<QJsonValue>(parsed));
}

CommandOutcome exchange(const Proxy &proxy, const QJsonObject &arguments)
{
    const QString provider = arguments.value(QLatin1String("provider")).toString();
    logLine("🔄 Backend OAuth token exchange for provider: " + provider.toStdString());
    // The values are passed on as the JSON values they arrived as, with only the key names
    // changed. The backend needs the verifier that belongs to the challenge used when the code was
    // issued.
    const QJsonObject body{{"code", arguments.value(QLatin1String("code"))},
                           {"code_verifier", arguments.value(QLatin1String("codeVerifier"))},
                           {"state", arguments.value(QLatin1String("state"))}};
    CommandOutcome outcome = tokenRequest(proxy, "/oauth/token/", provider, body, true);
    if (outcome.ok())
        logLine("✅ Token exchange successful");
    return outcome;
}

// Not part of the sign-in itself: provider access tokens last hours, and the refresh token
// the exchange returned buys a new one through the same backend.
CommandOutcome refresh(const Proxy &proxy, const QJsonObject &arguments)
{
    const QString provider = arguments.value(QLatin1String("provider")).toString();
    logLine("🔄 Backend OAuth token refresh for provider: " + provider.toStdString());
    const QJsonObject body{{"refresh_token", arguments.value(QLatin1String("refreshToken"))}};
    // A body that is no JSON could still hold a token: the error names only the parser's reason.
    CommandOutcome outcome = tokenRequest(proxy, "/oauth/token/refresh/", provider, body, false);
    // Failures need no line here, since the outcome already carries their text to the caller.
    if (outcome.ok())
        logLine("✅ Token refresh successful");
    return outcome;
}
// Signing out: the backend tells the provider to end the sign-in the token belongs to. The
// answer carries nothing the program needs, only whether it worked.
CommandOutcome revoke(const Proxy &proxy, const QJsonObject &arguments)
{
    const QString provider = arguments.value(QLatin1String("provider")).toString();
    logLine("🔐 Backend OAuth token revocation for provider: " + provider.toStdString());
    std::variant<EnrollmentRecord, QString> loaded = proxy.store.load();
    if (const auto *error = std::get_if<QString>(&loaded))
        return CommandOutcome::failure(QStringLiteral("Failed to load certificate: ") + *error);
    EnrollmentRecord &record = std::get<EnrollmentRecord>(loaded);
    // Does not go through tokenRequest, because that requires a JSON answer. Here the status alone
    // decides, so a 204 with no body is a success.
    const QJsonObject body{{"token", arguments.value(QLatin1String("token"))}};
    const auto sent = postWithIdentity(proxy, record, endpoint(proxy.settings, "/oauth/revoke/", provider), body);
    // As in the other handlers, this precedes every return that follows the request.
    record.privateKeyPem.fill(QLatin1Char('\0'));
    if (const auto *failure = std::get_if<HttpsFailure>(&sent))
        return CommandOutcome::failure(QStringLiteral("HTTP request failed: ") + failure->message);
    const HttpsAnswer &answer = std::get<HttpsAnswer>(sent);
    logLine("📥 Response status: " + answer.statusText().toStdString());
    if (answer.status < 200 || answer.status > 299)
        return CommandOutcome::failure(QStringLiteral("Backend returned error: %1 - %2")
                                           .arg(answer.statusText(), bodyTextOr(answer.body, QStringLiteral("Unknown error"))));
    logLine("✅ Token revoked");
    // Success without a value: the body of a 2xx answer is neither parsed nor passed on.
    return CommandOutcome::success();
}
} // namespace

void registerBackendOAuthCommands(CommandBridge &bridge, CertificateStore &store, endpoints::BackendSettings settings)
{
    // Each handler captures a share of this one Proxy, so the settings live as long as the last
    // registered handler. The store is held by reference and gets no such extension.
    const auto proxy = std::make_shared<const Proxy>(Proxy{store, std::move(settings)});
    // The declared names have to match the keys the handler reads. A misspelled key would not fail
    // there: toString() on a missing value gives an empty string, which would be sent on to the
    // backend.
    bridge.registerCommand(QStringLiteral("backend_oauth_authorize"),
                           {{QStringLiteral("provider"), QJsonValue::String},
                            {QStringLiteral("codeVerifier"), QJsonValue::String},
                            {QStringLiteral("redirectUri"), QJsonValue::String}},
                           CommandThread::Runtime, [proxy](const QJsonObject &arguments) { return authorize(*proxy, arguments); });
    bridge.registerCommand(QStringLiteral("backend_oauth_token_exchange"),
                           {{QStringLiteral("provider"), QJsonValue::String},
                            {QStringLiteral("code"), QJsonValue::String},
                            {QStringLiteral("codeVerifier"), QJsonValue::String},
                            {QStringLiteral("state"), QJsonValue::String}},
                           CommandThread::Runtime, [proxy](const QJsonObject &arguments) { return exchange(*proxy, arguments); });
    // The handlers wait for the backend's answer before they return, so each occupies its thread
    // for the length of the request.
    bridge.registerCommand(QStringLiteral("backend_oauth_refresh"),
                           {{QStringLiteral("provider"), QJsonValue::String}, {QStringLiteral("refreshToken"), QJsonValue::String}},
                           CommandThread::Runtime, [proxy](const QJsonObject &arguments) { return refresh(*proxy, arguments); });
    bridge.registerCommand(QStringLiteral("backend_oauth_revoke"),
                           {{QStringLiteral("provider"), QJsonValue::String}, {QStringLiteral("token"), QJsonValue::String}},
                           CommandThread::Runtime, [proxy](const QJsonObject &arguments) { return revoke(*proxy, arguments); });
}

} // namespace vellumora::host
