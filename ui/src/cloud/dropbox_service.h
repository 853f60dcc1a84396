/*
 * Declares a cloud provider that joins the OAuth sign-in base class with the CloudService
 * interface for account and file calls. Results arrive through callbacks, so a caller must be
 * ready for an answer after the call has returned. An access token can sit in memory
 * (m_accessToken), next to a token store and a request helper as members. Restoring a session and
 * asking for the account share the private AccountDone form, which carries an HTTP status along
 * with the result.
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

class ProviderNetwork;
class Scheduler;
class Storage;

// Dropbox through its HTTP API, signed in through the backend. "Connected" means an access
// token is held in memory; nothing about it is checked until a request is made.
class DropboxService final : public BaseOAuthService, public CloudService
{
public:
    static constexpr auto kAccessTokenKey = "vellumora:dropbox_token";
    static constexpr auto kRefreshTokenKey = "vellumora:dropbox_refresh_token";
    static constexpr auto kNoEmail = "no-email@dropbox.invalid";
    static constexpr auto kAppFolderEmail = "app-folder@dropbox.invalid";
    static constexpr int kRestoreDelayMs = 1000;

    DropboxService(const OAuthServiceContext &context, Storage &storage, ProviderNetwork &network, Scheduler &scheduler);
    ~DropboxService() override;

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
    void getAccessToken(Callback<QString> done) const;
    void setAccessToken(const QString &token);

private:
    // The account, or the failure with the HTTP status that caused it (0 without one).
    using AccountDone = std::function<void(const Outcome<CloudAccount> &account, int status)>;
    void fetchAccount(const AccountDone &done);
    // Takes the text and status of the failed account request along, so the original failure can
    // still be handed to done.
    void checkAppFolder(const QString &accountFailure, int accountStatus, const AccountDone &done);
    void reportSilently(const QString &error) const;
    void finishRestore(const Outcome<CloudAccount> &account, int status, const Callback<bool> &done);

    // Held by reference: the network and the scheduler must outlive the service.
    ProviderNetwork &m_network;
    Scheduler &m_scheduler;
    TokenStore m_tokens;
    // Empty optional means no token, which is not the same as a token that is an empty string.
    std::optional<QString> m_accessToken;
    AuthorizedRequest m_request;
    // Ends with the service, so a callback holding a weak_ptr to it can tell whether the service
    // still exists.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vellumora::ui
