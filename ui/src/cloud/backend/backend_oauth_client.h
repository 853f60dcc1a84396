#pragma once

#include "host_api/oauth_records.h"
#include "core/outcome.h"

#include <QObject>
#include <QString>

#include <functional>

namespace vellumora::ui {

class HostApi;
class LocalStore;

struct BackendOAuthConfig
{
    QString backendUrl;
    QString provider; // "dropbox" or "googledrive"
    QString redirectUri;
};

// The UI side of the backend's OAuth proxy: the backend holds the client credentials, the
// UI supplies a PKCE verifier and keeps it until the exchange. The authorise, exchange,
// renewal and revocation steps go through the host, which presents the device certificate.
class BackendOAuthClient : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kCurrentProviderKey = "oauth_current_provider";

    BackendOAuthClient(BackendOAuthConfig config, HostApi &host, LocalStore &local, QObject *parent = nullptr);

    // 32 random bytes from the system's secure source, as 43 characters of URL-safe base64.
    static QString generateCodeVerifier();
    QString verifierKey() const;
    const BackendOAuthConfig &config() const { return m_config; }
    // Where the provider sends the browser back to, for the sign-ins that follow.
    void setRedirectUri(const QString &redirectUri) { m_config.redirectUri = redirectUri; }

    // A new verifier goes to the backend; it and the provider are stored only on success.
    void authorize(Callback<AuthorizeResponse> done);
    // The verifier is used once: removed whether the exchange succeeds or fails.
    void handleCallback(const QString &code, const QString &state, Callback<OAuthTokens> done);
    // Done once the provider has revoked the sign-in the token belongs to; a failure is logged.
    void revokeToken(const QString &token, Callback<void> done);
    void refreshToken(const QString &refreshToken, Callback<OAuthTokens> done);

private:
    BackendOAuthConfig m_config;
    HostApi &m_host;
    LocalStore &m_local;
};

} // namespace vellumora::ui
