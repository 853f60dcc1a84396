/*
 * Runs an HTTP server on the loopback interface that carries a sign-in from consent to revocation.
 * handle() routes each request: authorize() stores a code with its PKCE challenge and redirect,
 * token() trades that code for an access and a refresh token filed under one grant number, and the
 * two revoke methods add that number to the revoked grants. Requests run on the server's worker
 * threads, so the maps, the counter and the revocation list are used under m_mutex, while the mode
 * and the request count are atomic.
 */
#include "fakes/fake_oauth_provider.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <thread>

namespace vellumora::testing {
namespace {
http::HttpResponse json(int status, const QJsonObject &object)
{
    return {status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(), {}};
}

http::HttpResponse oauthError(int status, const char *error)
{
    return json(status, QJsonObject{{"error", QLatin1String(error)}});
}

// QUrlQuery leaves a plus as it is, while form encoding uses it for a space, so it is replaced
// before parsing. A real plus is sent as %2B and is still escaped here; value() decodes it later.
QUrlQuery formOf(const std::string &text)
{
    return QUrlQuery(QString::fromStdString(text).replace(QLatin1Char('+'), QLatin1Char(' ')));
}

QString value(const QUrlQuery &form, const char *name)
{
    return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}
} // namespace

FakeOAuthProvider::FakeOAuthProvider(QString clientId, QString clientSecret)
      : m_clientId(std::move(clientId)), m_clientSecret(std::move(clientSecret))
{
    // Port 0 lets the system pick a free port, which baseUrl() reads back, so several fakes can
    // run side by side. The handler captures this, so the object must outlive the server's work.
    http::ServerLimits limits;
    limits.workerThreads = 4;
    m_server = std::make_unique<http::HttpServer>(
        [this](const http::HttpRequest &request, const http::PeerCertificate &) { return handle(request); }, limits, std::nullopt);
    m_server->start("127.0.0.1", 0);
}

FakeOAuthProvider::~FakeOAuthProvider()
{
    m_server->stop();
}

QString FakeOAuthProvider::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->port());
}

QString FakeOAuthProvider::revokeUrl(const QString &provider) const
{
    return provider == QLatin1String("dropbox") ? dropboxRevokeUrl() : googleRevokeUrl();
}

std::set<QString> FakeOAuthProvider::issuedSecrets() const
{
    // Nothing is erased from the three maps, so used codes and revoked tokens are still included.
    const std::lock_guard lock(m_mutex);
    std::set<QString> secrets;
    for (const auto &[token, grant] : m_accessTokens)
        secrets.insert(token);
    for (const auto &[token, grant] : m_refreshTokens)
        secrets.insert(token);
    for (const auto &[code, grant] : m_codes)
        secrets.insert(code);
    return secrets;
}

// Takes no lock itself: its callers hold m_mutex, which is not recursive. 0 can stand for an
// unknown token because m_counter is incremented before a grant takes its value, so no grant is
// numbered 0.
int FakeOAuthProvider::grantOf(const QString &token) const
{
    if (const auto access = m_accessTokens.find(token); access != m_accessTokens.end())
        return access->second;
    const auto refresh = m_refreshTokens.find(token);
    return refresh == m_refreshTokens.end() ? 0 : refresh->second;
}

bool FakeOAuthProvider::isRevoked(const QString &token) const
{
    const std::lock_guard lock(m_mutex);
    return m_revokedGrants.count(grantOf(token)) > 0;
}

QStringList FakeOAuthProvider::revocations() const
{
    const std::lock_guard lock(m_mutex);
    return m_revocations;
}

http::HttpResponse FakeOAuthProvider::handle(const http::HttpRequest &request)
{
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (request.method == "GET" && path == "/authorize")
        return authorize(request);
    if (request.method != "POST" || (path != "/token" && path != "/revoke" && path != "/2/auth/token/revoke"))
        return {404, "text/plain", "Not Found", {}};
    // Counted before the mode is applied, so refused and failed requests count too. The consent
    // page and unknown paths have returned by now, which leaves them outside both the count and
    // the mode.
    ++m_tokenRequests;
    switch (m_mode.load()) {
    case Mode::Refuse:
        return oauthError(400, "invalid_grant");
    case Mode::ServerError:
        return {500, "text/plain", "Internal Server Error", {}};
    case Mode::Slow:
        // Sleeps without holding m_mutex, so other workers and the test's own queries can go on;
        // the request is then answered as in Normal.
        std::this_thread::sleep_for(std::chrono::seconds(slowSeconds));
        break;
    case Mode::Normal:
        break;
    }
    if (path == "/token")
        return token(request);
    return path == "/revoke" ? revokeGoogle(request) : revokeDropbox(request);
}

http::HttpResponse FakeOAuthProvider::authorize(const http::HttpRequest &request)
{
    const auto question = request.target.find('?');
    // Without a question mark the position is npos, and npos + 1 wraps to 0, which would take the
    // whole target as the query; hence the empty string.
    const QUrlQuery query(QString::fromStdString(question == std::string::npos ? std::string() : request.target.substr(question + 1)));
    if (value(query, "client_id") != m_clientId || value(query, "response_type") != QLatin1String("code")
        || value(query, "code_challenge_method") != QLatin1String("S256") || value(query, "code_challenge").isEmpty())
        return oauthError(400, "invalid_request");
    const QString redirect = value(query, "redirect_uri");
    QString code;
    {
        const std::lock_guard lock(m_mutex);
        code = QStringLiteral("code-%1-%2").arg(++m_counter).arg(QString::number(quintptr(this), 16));
        m_codes[code] = Grant{value(query, "code_challenge"), redirect, false};
    }
    http::HttpResponse response{302, "text/plain", "", {}};
    response.headers.emplace_back("Location",
                                  (redirect + QStringLiteral("?code=") + QString::fromLatin1(QUrl::toPercentEncoding(code))
                                   + QStringLiteral("&state=") + QString::fromLatin1(QUrl::toPercentEncoding(value(query, "state"))))
                                      .toStdString());
    return response;
}

http::HttpResponse FakeOAuthProvider::token(const http::HttpRequest &request)
{
    const QUrlQuery form = formOf(request.body);
    if (value(form, "client_id") != m_clientId || value(form, "client_secret") != m_clientSecret)
        return oauthError(401, "invalid_client");
    const std::lock_guard lock(m_mutex);
    const QString grantType = value(form, "grant_type");
    // The counter advances for failed attempts too, so token numbers may have gaps. In a new fake
    // the first sign-in takes code 1, then tokens numbered 2 under grant 2; a renewal next issues
    // access-token-3-secret, still under grant 2, and returns refresh-token-2-secret again.
    ++m_counter;
    const QString access = QStringLiteral("access-token-%1-secret").arg(m_counter);
    QString refresh = QStringLiteral("refresh-token-%1-secret").arg(m_counter);
    if (grantType == QLatin1String("refresh_token")) {
        refresh = value(form, "refresh_token");
        const int grant = m_refreshTokens.count(refresh) ? m_refreshTokens.at(refresh) : 0;
        if (grant == 0 || m_revokedGrants.count(grant))
            return oauthError(400, "invalid_grant");
        m_accessTokens[access] = grant;
    } else if (grantType == QLatin1String("authorization_code")) {
        const auto grant = m_codes.find(value(form, "code"));
        // The S256 challenge is the verifier's SHA-256 in URL-safe Base64 without padding, 43
        // characters for 32 bytes. It must equal the text stored by authorize().
        const QString challenge
            = QString::fromLatin1(QCryptographicHash::hash(value(form, "code_verifier").toLatin1(), QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (grant == m_codes.end() || grant->second.used || grant->second.redirectUri != value(form, "redirect_uri")
            || grant->second.challenge != challenge)
            return oauthError(400, "invalid_grant");
        // Set only after the checks have passed, so an attempt with a wrong verifier or redirect
        // does not use up the code, while a code once exchanged is refused.
        grant->second.used = true;
        m_accessTokens[access] = m_counter;
        m_refreshTokens[refresh] = m_counter;
    } else {
        return oauthError(400, "unsupported_grant_type");
    }
    return json(200, QJsonObject{{"access_token", access},
                                 {"refresh_token", refresh},
                                 {"expires_in", 14400},
                                 {"token_type", "bearer"},
                                 {"scope", "files.metadata.read"}});
}

// Dropbox's /2/auth/token/revoke: an RPC call without arguments, so no body, or the JSON
// null under a JSON type; the token is the bearer. Answers as Dropbox does.
http::HttpResponse FakeOAuthProvider::revokeDropbox(const http::HttpRequest &request)
{
    const std::string type = request.header("content-type");
    const bool jsonType = type == "application/json" || type == "application/json; charset=utf-8";
    if (!type.empty() && !jsonType)
        return {400,
                "text/plain; charset=utf-8",
                "Error in call to API function \"auth/token/revoke\": Bad HTTP \"Content-Type\" header: \"" + type
                    + "\".  Expecting one of \"application/json\", \"application/json; charset=utf-8\", "
                      "\"text/plain; charset=dropbox-cors-hack\".",
                {}};
    // An empty body passes with or without a JSON type, but null needs the type: sent without one
    // it is refused.
    if (!request.body.empty() && !(jsonType && request.body == "null"))
        return {400,
                "text/plain; charset=utf-8",
                "Error in call to API function \"auth/token/revoke\": request body: could not decode input as JSON",
                {}};
    const std::string authorization = request.header("authorization");
    const QString token = authorization.rfind("Bearer ", 0) == 0 ? QString::fromStdString(authorization.substr(7)) : QString();
    const std::lock_guard lock(m_mutex);
    // Only access tokens are looked up, so a refresh token sent as bearer gets the 401. So does a
    // second access token of a grant already revoked, and it adds nothing to m_revocations.
    const auto access = m_accessTokens.find(token);
    if (access == m_accessTokens.end() || m_revokedGrants.count(access->second))
        return json(401, QJsonObject{{"error_summary", "invalid_access_token/"}, {"error", QJsonObject{{".tag", "invalid_access_token"}}}});
    m_revokedGrants.insert(access->second);
    m_revocations.append(token);
    return {200, "application/json", "null", {}};
}

// Google's /revoke: the token, access or refresh, as a form member.
http::HttpResponse FakeOAuthProvider::revokeGoogle(const http::HttpRequest &request)
{
    if (request.header("content-type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return oauthError(400, "invalid_request");
    const QString token = value(formOf(request.body), "token");
    const std::lock_guard lock(m_mutex);
    // Both token maps are searched, so either kind ends the whole grant: after
    // refresh-token-2-secret is revoked, access-token-2-secret is refused as well.
    const int grant = grantOf(token);
    if (grant == 0 || m_revokedGrants.count(grant))
        return json(400, QJsonObject{{"error", "invalid_token"}, {"error_description", "Token expired or revoked"}});
    m_revokedGrants.insert(grant);
    m_revocations.append(token);
    return json(200, QJsonObject{});
}

} // namespace vellumora::testing
