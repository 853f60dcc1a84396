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

std::set<QString> FakeOAuthProvider::issuedSecrets() const
{
    const std::lock_guard lock(m_mutex);
    std::set<QString> secrets = m_accessTokens;
    secrets.insert(m_refreshTokens.begin(), m_refreshTokens.end());
    for (const auto &[code, grant] : m_codes)
        secrets.insert(code);
    return secrets;
}

bool FakeOAuthProvider::isRevoked(const QString &token) const
{
    const std::lock_guard lock(m_mutex);
    return m_revoked.count(token) > 0;
}

http::HttpResponse FakeOAuthProvider::handle(const http::HttpRequest &request)
{
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (request.method == "GET" && path == "/authorize")
        return authorize(request);
    if (request.method != "POST" || (path != "/token" && path != "/revoke"))
        return {404, "text/plain", "Not Found", {}};
    ++m_tokenRequests;
    switch (m_mode.load()) {
    case Mode::Refuse:
        return oauthError(400, "invalid_grant");
    case Mode::ServerError:
        return {500, "text/plain", "Internal Server Error", {}};
    case Mode::Slow:
        std::this_thread::sleep_for(std::chrono::seconds(slowSeconds));
        break;
    case Mode::Normal:
        break;
    }
    return path == "/token" ? token(request) : revoke(request);
}

http::HttpResponse FakeOAuthProvider::authorize(const http::HttpRequest &request)
{
    const auto question = request.target.find('?');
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
    if (grantType == QLatin1String("refresh_token")) {
        if (m_refreshTokens.count(value(form, "refresh_token")) == 0)
            return oauthError(400, "invalid_grant");
    } else if (grantType == QLatin1String("authorization_code")) {
        const auto grant = m_codes.find(value(form, "code"));
        const QString challenge
            = QString::fromLatin1(QCryptographicHash::hash(value(form, "code_verifier").toLatin1(), QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (grant == m_codes.end() || grant->second.used || grant->second.redirectUri != value(form, "redirect_uri")
            || grant->second.challenge != challenge)
            return oauthError(400, "invalid_grant");
        grant->second.used = true;
    } else {
        return oauthError(400, "unsupported_grant_type");
    }
    ++m_counter;
    const QString access = QStringLiteral("access-token-%1-secret").arg(m_counter);
    const QString refresh = QStringLiteral("refresh-token-%1-secret").arg(m_counter);
    m_accessTokens.insert(access);
    m_refreshTokens.insert(refresh);
    return json(200, QJsonObject{{"access_token", access},
                                 {"refresh_token", refresh},
                                 {"expires_in", 14400},
                                 {"token_type", "bearer"},
                                 {"scope", "files.metadata.read"}});
}

http::HttpResponse FakeOAuthProvider::revoke(const http::HttpRequest &request)
{
    const std::string authorization = request.header("authorization");
    const QString token
        = authorization.rfind("Bearer ", 0) == 0 ? QString::fromStdString(authorization.substr(7)) : value(formOf(request.body), "token");
    const std::lock_guard lock(m_mutex);
    if (m_accessTokens.count(token) == 0 && m_refreshTokens.count(token) == 0)
        return oauthError(400, "invalid_token");
    m_revoked.insert(token);
    return json(200, QJsonObject{});
}

} // namespace vellumora::testing
