/*
 * Declares the Google Drive provider, which takes sign-in from BaseOAuthService and offers account
 * and file calls through CloudService. An access token may come from a sign-in, from the token
 * store, from the fallback key or from a renewal during a request, and each of these ends up in
 * m_accessToken. Account requests read it through usableToken and go out through m_request.
 */
#pragma once

#include "cloud/authorized_request.h"
#include "cloud/base_oauth_service.h"
#include "cloud/cloud_service.h"
#include "cloud/token_store.h"

#include <functional>
#include <memory>
#include <optional>

namespace vellumora::ui {

class LocalStore;
class ProviderNetwork;
class Scheduler;
class Storage;

// Google Drive through the Drive REST API v3, signed in through the backend. "Connected"
// means an access token is held in memory.
class GoogleDriveService final : public BaseOAuthService, public CloudService
{
public:
    // Names under which the token store keeps the tokens between runs; after a change, sessions
    // stored under the old names are no longer found.
    static constexpr auto kAccessTokenKey = "vellumora:googledrive_token";
    static constexpr auto kRefreshTokenKey = "vellumora:googledrive_refresh_token";
    // Where setAccessToken leaves a token; read when none is in memory.
    static constexpr auto kFallbackTokenKey = "googledrive_access_token";
    // Milliseconds between reading the stored token and the request that checks it.
    static constexpr int kRestoreDelayMs = 1000;

    GoogleDriveService(const OAuthServiceContext &context, Storage &storage, ProviderNetwork &network, Scheduler &scheduler);
    ~GoogleDriveService() override;

    QString getProviderName() const override;
    QString providerId() const override;

    void connect(Callback<void> done) override;
    void handleOAuthCallback(const QString &code, const QString &state, Callback<void> done) override;
    void disconnect(Callback<void> done) override;
    bool isConnected() const override;
    bool hasInitialize() const override { return true; }
    void initialize(Callback<void> done) override;
    void restoreSession(Callback<bool> done) override;
    void getUserInfo(Callback<CloudAccount> done) override;
    void listFiles(const QString &path, Callback<QList<CloudFile>> done) override;
    void downloadFile(const QString &path, Callback<QString> done) override;
    void uploadFile(const QString &path, const QString &content, Callback<CloudFile> done) override;
    void deleteFile(const QString &id, Callback<void> done) override;

    void saveTokens(const QString &accessToken, const std::optional<QString> &refreshToken) override;
    void onTokensReceived(const QString &accessToken, const std::optional<QString> &refreshToken) override;
    void getAccessToken(Callback<QString> done);
    void setAccessToken(const QString &token);

private:
    using AccountDone = std::function<void(const Outcome<CloudAccount> &account, int status)>;
    // The status is 0 when there was no token or no HTTP answer.
    void fetchAccount(const AccountDone &done);
    // Not const, because it may fill m_accessToken from the fallback key.
    std::optional<QString> usableToken();
    void finishRestore(const Outcome<CloudAccount> &account, int status, const Callback<bool> &done);

    LocalStore &m_local;
    ProviderNetwork &m_network;
    Scheduler &m_scheduler;
    // Must stay above m_request, which is built with a reference to it; members are constructed in
    // the order declared here.
    TokenStore m_tokens;
    std::optional<QString> m_accessToken;
    AuthorizedRequest m_request;
    // Held by the service alone; callbacks keep weak pointers, which expire when it is destroyed.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vellumora::ui
