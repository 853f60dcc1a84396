#pragma once

#include "host_api/oauth_records.h"
#include "core/outcome.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vellumora::ui {

class HostApi;
class LocalStore;
class SecretBox;

struct BackendOAuthConfig
{
    QString backendUrl;
    QString provider; // "dropbox" or "googledrive"
    QString redirectUri;
};

// The UI side of the backend's OAuth proxy: the backend holds the client credentials, the
// UI supplies a PKCE verifier and keeps it, sealed as tokens are, until the exchange or the
// end of the sign-in. The authorise, exchange, renewal and revocation steps go through the
// host, which presents the device certificate.
class BackendOAuthClient : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kCurrentProviderKey = "oauth_current_provider";

    // Without secrets (no storage key at all) the verifier stays in memory only, never on disk in the clear.
    BackendOAuthClient(BackendOAuthConfig config, HostApi &host, LocalStore &local, std::shared_ptr<const SecretBox> secrets,
                       QObject *parent = nullptr);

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
    // The sign-in in progress ended: its verifier goes.
    void forgetVerifier();
    // Done once the provider has revoked the sign-in the token belongs to; a failure is logged.
    void revokeToken(const QString &token, Callback<void> done);
    void refreshToken(const QString &refreshToken, Callback<OAuthTokens> done);

private:
    void keepVerifier(const QString &verifier);
    std::optional<QString> storedVerifier() const;

    BackendOAuthConfig m_config;
    HostApi &m_host;
    LocalStore &m_local;
    std::shared_ptr<const SecretBox> m_secrets;
    std::optional<QString> m_unsealedVerifier; // only without a storage key
};

} // namespace vellumora::ui
