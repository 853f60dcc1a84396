#pragma once

#include "cloud/backend/backend_oauth_client.h"
#include "core/outcome.h"
#include "cloud/service_reporters.h"

#include <QString>

#include <memory>
#include <optional>

namespace vellumora::ui {

class HostApi;
class HostBridgeService;
class LocalStore;
class Notification;
class Router;
class SecretBox;
class Translator;

// A provider's OAuth client record. The client identifiers stay empty: the backend holds
// the credentials, and a sign-in through it sends nothing of this record.
struct OAuthConfig
{
    QString clientId;
    std::optional<QString> clientSecret;
    QString redirectUri;
    QString scope;
};

// What a provider service needs from the UI layer to sign in.
struct OAuthServiceContext
{
    HostApi &host;
    // The wait for the sign-in redirect.
    HostBridgeService &hostService;
    LocalStore &local;
    const Router &router;
    const Translator &translator;
    Notification &notification;
    QString backendUrl;
    // Seals the sign-in's verifier as the tokens are sealed.
    std::shared_ptr<const SecretBox> secrets;
};

// The sign-in shared by the provider services: begin it through the backend, open the
// provider's page in the browser, complete it with the redirect's code and state.
class BaseOAuthService
{
public:
    static constexpr auto kReturnToKey = "oauth_return_to";
    static constexpr auto kCallbackRoute = "/oauth-callback";

    BaseOAuthService(OAuthConfig config, const QString &provider, const OAuthServiceContext &context);
    virtual ~BaseOAuthService();
    BaseOAuthService(const BaseOAuthService &) = delete;
    BaseOAuthService &operator=(const BaseOAuthService &) = delete;

    // "DropboxService" or "GoogleDriveService"; also the prefix of the service's log lines.
    virtual QString getProviderName() const = 0;
    QString getStateKey() const;

    // Done once the browser was asked to open; a failure is also shown to the user.
    void connect(Callback<void> done);
    void openAuthorizationUrl(const QString &url, Callback<void> done);
    // Checks the state, exchanges the code, stores the tokens; a failure is shown to the user.
    void handleOAuthCallback(const QString &code, const QString &state, Callback<void> done);

    const OAuthConfig &oauthConfig() const { return m_config; }
    const QString &provider() const { return m_provider; }
    BackendOAuthClient &backendClient() { return m_client; }

protected:
    virtual void saveTokens(const QString &accessToken, const std::optional<QString> &refreshToken) = 0;
    virtual void onTokensReceived(const QString &accessToken, const std::optional<QString> &refreshToken) = 0;

    const ServiceErrorHandler &errorHandler() const { return m_errors; }
    const ServiceSuccessHandler &successHandler() const { return m_success; }
    const Translator &translator() const { return m_translator; }

private:
    void failConnect(const QString &error, const Callback<void> &done) const;
    void failCallback(const QString &error, const Callback<void> &done);
    void completeWith(const OAuthTokens &tokens, const Callback<void> &done);

    OAuthConfig m_config;
    QString m_provider;
    HostApi &m_host;
    HostBridgeService &m_hostService;
    LocalStore &m_local;
    const Router &m_router;
    const Translator &m_translator;
    ServiceErrorHandler m_errors;
    ServiceSuccessHandler m_success;
    BackendOAuthClient m_client;
    // Answers that arrive after the service is gone find this expired.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vellumora::ui
