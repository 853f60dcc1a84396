#pragma once

#include "http/http_server.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace vellumora::testing {

// An OAuth provider on 127.0.0.1 that answers like Dropbox's and Google's for the calls the
// service backend makes: its sign-in page consents at once and redirects with a code, its
// token endpoint checks the client, the code, the redirect and the PKCE verifier (S256),
// and it refreshes and revokes the tokens it issued. A renewal stays in its sign-in's grant,
// and revoking any token of a grant revokes all of it, as both providers document. The two
// revocation endpoints are as strict as their documentation: Dropbox's RPC call takes the
// token as bearer and no arguments (a form type or a body is refused with 400), Google's
// takes the token as a form member. Switches make it misbehave.
class FakeOAuthProvider
{
public:
    enum class Mode { Normal, Refuse, ServerError, Slow };

    FakeOAuthProvider(QString clientId, QString clientSecret);
    ~FakeOAuthProvider();

    QString baseUrl() const; // http://127.0.0.1:<port>
    QString authorizeUrl() const { return baseUrl() + QStringLiteral("/authorize"); }
    QString tokenUrl() const { return baseUrl() + QStringLiteral("/token"); }
    QString dropboxRevokeUrl() const { return baseUrl() + QStringLiteral("/2/auth/token/revoke"); }
    QString googleRevokeUrl() const { return baseUrl() + QStringLiteral("/revoke"); }
    // The revocation endpoint of the provider with that identifier ("dropbox", "googledrive").
    QString revokeUrl(const QString &provider) const;

    void setMode(Mode mode) { m_mode = mode; }
    int slowSeconds = 5;
    // Requests that reached the token, refresh or revoke endpoints.
    int tokenRequests() const { return m_tokenRequests; }
    // Every token, refresh token and code it handed out, to look for in logs.
    std::set<QString> issuedSecrets() const;
    // The token's grant was revoked.
    bool isRevoked(const QString &token) const;
    // Tokens whose revocation was asked for and accepted, in order.
    QStringList revocations() const;

private:
    http::HttpResponse handle(const http::HttpRequest &request);
    http::HttpResponse authorize(const http::HttpRequest &request);
    http::HttpResponse token(const http::HttpRequest &request);
    http::HttpResponse revokeDropbox(const http::HttpRequest &request);
    http::HttpResponse revokeGoogle(const http::HttpRequest &request);
    // Under the lock: the grant of an issued token, or 0.
    int grantOf(const QString &token) const;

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
    // Issued tokens by grant; a grant is one sign-in with its renewals.
    std::map<QString, int> m_accessTokens;
    std::map<QString, int> m_refreshTokens;
    std::set<int> m_revokedGrants;
    QStringList m_revocations;
    int m_counter = 0;
    std::unique_ptr<http::HttpServer> m_server;
};

} // namespace vellumora::testing
