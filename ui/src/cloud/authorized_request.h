#pragma once

#include "cloud/provider_network.h"

#include <QString>

#include <functional>
#include <memory>

namespace vellumora::ui {

class BackendOAuthClient;
class TokenStore;

// Sends a provider request with the bearer token. When the provider refuses the token
// (401), the stored refresh token is traded once through the backend for a new one, which
// is stored and handed to the service, and the request is repeated once. Without a refresh
// token or when the renewal fails, the caller gets the 401 answer and nothing stored changes.
class AuthorizedRequest
{
public:
    using Renewed = std::function<void(const QString &accessToken)>;
    using Done = std::function<void(const ProviderReply &reply)>;
    enum class Renewal { Allowed, Skipped };

    AuthorizedRequest(ProviderNetwork &network, TokenStore &tokens, BackendOAuthClient &backend, QString logName, Renewed renewed);

    void send(const ProviderRequest &request, const QString &accessToken, Done done, Renewal renewal = Renewal::Allowed);

private:
    void renewAndRepeat(const ProviderRequest &request, const ProviderReply &refused, const Done &done);

    ProviderNetwork &m_network;
    TokenStore &m_tokens;
    BackendOAuthClient &m_backend;
    QString m_logName;
    Renewed m_renewed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vellumora::ui
