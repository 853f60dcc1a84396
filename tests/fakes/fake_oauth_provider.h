#pragma once

#include "http/http_server.h"

#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace vellumora::testing {

// An OAuth provider on 127.0.0.1 that answers like Dropbox's and Google's for the calls the
// service backend makes: its sign-in page consents at once and redirects with a code, its
// token endpoint checks the client, the code, the redirect and the PKCE verifier (S256),
// and it refreshes and revokes the tokens it issued. Switches make it misbehave.
class FakeOAuthProvider
{
public:
    enum class Mode { Normal, Refuse, ServerError, Slow };

    FakeOAuthProvider(QString clientId, QString clientSecret);
    ~FakeOAuthProvider();

    QString baseUrl() const; // http://127.0.0.1:<port>
    QString authorizeUrl() const { return baseUrl() + QStringLiteral("/authorize"); }
    QString tokenUrl() const { return baseUrl() + QStringLiteral("/token"); }
    QString revokeUrl() const { return baseUrl() + QStringLiteral("/revoke"); }

    void setMode(Mode mode) { m_mode = mode; }
    int slowSeconds = 5;
    // Requests that reached the token, refresh or revoke endpoints.
    int tokenRequests() const { return m_tokenRequests; }
    // Every token, refresh token and code it handed out, to look for in logs.
    std::set<QString> issuedSecrets() const;
    bool isRevoked(const QString &token) const;

private:
    http::HttpResponse handle(const http::HttpRequest &request);
    http::HttpResponse authorize(const http::HttpRequest &request);
    http::HttpResponse token(const http::HttpRequest &request);
    http::HttpResponse revoke(const http::HttpRequest &request);

    struct Grant
    {
        QString challenge;
        QString redirectUri;
        bool used = false;
    };

    QString m_clientId;
    QString m_clientSecret;
    std::atomic<Mode> m_mode{Mode::Normal};
    std::atomic<int> m_tokenRequests{0};
    mutable std::mutex m_mutex;
    std::map<QString, Grant> m_codes;
    std::set<QString> m_accessTokens;
    std::set<QString> m_refreshTokens;
    std::set<QString> m_revoked;
    int m_counter = 0;
    std::unique_ptr<http::HttpServer> m_server;
};

} // namespace vellumora::testing
