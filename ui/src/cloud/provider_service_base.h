#pragma once

#include "cloud/authorized_request.h"
#include "cloud/base_oauth_service.h"
#include "cloud/cloud_service.h"
#include "cloud/provider_problem.h"
#include "cloud/token_store.h"

#include <QHash>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace vellumora::ui {

class ProviderNetwork;
class Scheduler;
class Storage;

// What the Dropbox and Google Drive services share beyond the sign-in: the access token in
// memory and in storage, the unchecked start-up load, the restore that checks the token
// against the account, provider requests that renew a refused token once, and the sign-out
// that revokes the sign-in at the provider.
class ProviderServiceBase : public BaseOAuthService, public CloudService
{
public:
    static constexpr int kRestoreDelayMs = 1000;

    struct Identity
    {
        QString provider; // "dropbox" or "googledrive"
        QString displayName; // "Dropbox" or "Google Drive"
        QString iconName; // "dropbox" or "google-drive"
        QString serviceName; // "DropboxService" or "GoogleDriveService"
        QString accessKey;
        QString refreshKey;
    };

    ProviderServiceBase(const Identity &identity, const OAuthServiceContext &context, Storage &storage, ProviderNetwork &network,
                        Scheduler &scheduler);
    ~ProviderServiceBase() override;

    QString getProviderName() const override;
    QString providerId() const override;
    QString displayName() const override { return m_displayName; }
    QString iconName() const override { return m_iconName; }

    void useCallbackPort(quint16 port) override;
    void signInEnded() override;
    void connect(Callback<void> done) override;
    void handleOAuthCallback(const QString &code, const QString &state, Callback<void> done) override;
    bool isConnected() const override;
    bool hasInitialize() const override { return true; }
    // A saved provider comes back connected at start-up; the token is checked on first use.
    void initialize(Callback<void> done) override;
    void restoreSession(Callback<bool> done) override;
    void getUserInfo(Callback<CloudAccount> done) override;
    QString knownRevision(const QString &path) const override { return m_revisions.value(path); }
    void observeUploads(std::function<void(qint64 sent, qint64 total)> observer) override { m_uploadObserver = std::move(observer); }
    void cancelUploads() override;
    // The provider is asked to revoke the sign-in; both tokens are forgotten in memory and in
    // storage whether or not it could be told, and the user hears when it could not (the
    // failure then says what to do, while the service is signed out all the same). The
    // memory forgets at once, and the stored tokens are read before any storage operation
    // queued after this call.
    void disconnect(Callback<void> done) override;

    void saveTokens(const QString &accessToken, const std::optional<QString> &refreshToken) override;
    void onTokensReceived(const QString &accessToken, const std::optional<QString> &refreshToken) override;

protected:
    // The account, or the failure with the HTTP status that caused it (0 without one).
    using AccountDone = std::function<void(const Outcome<CloudAccount> &account, int status)>;
    virtual void fetchAccount(const AccountDone &done) = 0;
    // The stored token was refused at restore (401 or 400): forget what the provider's rules say.
    virtual void forgetRefusedTokens() = 0;
    // Has the provider revoke the sign-in these tokens belong to (either may be absent, not both).
    virtual void revokeGrant(const std::optional<QString> &access, const std::optional<QString> &refresh, Callback<void> done) = 0;
    // What else of the sign-in the service keeps beside the two tokens, forgotten at sign-out.
    virtual void forgetSignInExtras() {}

    // The reply reaches done only while the service lives.
    void send(const ProviderRequest &request, const QString &accessToken, AuthorizedRequest::Done done,
              AuthorizedRequest::Renewal renewal = AuthorizedRequest::Renewal::Allowed);

    // A failure known before any request, delivered as an answer would be; not reported.
    template<typename T>
    void failLater(const Callback<T> &done, const QString &error)
    {
        deliverLater(&backendClient(), [done, error] { done(Outcome<T>::failure(error)); });
    }

    // The end of a file operation: a failure is reported to the user for the operation (a
    // save that found a file in its way is left to the caller, who asks), a download, upload
    // or deletion that succeeded is announced.
    template<typename T>
    void finishFileOperation(const QString &operation, const QVariantMap &context, const Callback<T> &done, const Outcome<T> &outcome) const
    {
        if (outcome.ok())
            announce(operation, context, std::nullopt, FailureKind::Other);
        else
            announce(operation, context, outcome.error(), outcome.kind());
        done(outcome);
    }

    // A request that failed: the technical detail goes to the log only, and the failure
    // says what happened and what to do when the problem is one the user can act on.
    // Otherwise it is the operation's own text. A conflict of a save is Exists or Changed.
    template<typename T>
    Outcome<T> refused(ProviderProblem problem, const QString &technical, const QString &operation,
                       FailureKind conflictKind = FailureKind::Explained) const
    {
        const auto [text, kind] = explain(problem, technical, operation, conflictKind);
        return Outcome<T>::failure(text, kind);
    }

    void rememberRevision(const QString &path, const QString &revision);
    // The request as an upload: its progress goes to the observer, and it can be cancelled.
    ProviderRequest asUpload(ProviderRequest request) const;
    // A save of several requests checks before its upload whether it was cancelled meanwhile.
    void beginUpload() { m_uploadCancelled = false; }
    bool uploadCancelled() const { return m_uploadCancelled; }

    const std::optional<QString> &accessToken() const { return m_accessToken; }
    void setAccessTokenInMemory(std::optional<QString> token) { m_accessToken = std::move(token); }
    ProviderNetwork &network() const { return m_network; }
    TokenStore &tokens() { return m_tokens; }
    const TokenStore &tokens() const { return m_tokens; }
    std::weak_ptr<bool> lifetime() const { return m_alive; }

private:
    void announce(const QString &operation, const QVariantMap &context, const std::optional<QString> &error, FailureKind kind) const;
    std::pair<QString, FailureKind> explain(ProviderProblem problem, const QString &technical, const QString &operation,
                                            FailureKind conflictKind) const;
    void finishRestore(const Outcome<CloudAccount> &account, int status, const Callback<bool> &done);
    void finishSignOut(const Outcome<void> &revoked, const Callback<void> &done);

    QString m_serviceName;
    QString m_displayName;
    QString m_iconName;
    ProviderNetwork &m_network;
    Scheduler &m_scheduler;
    TokenStore m_tokens;
    std::optional<QString> m_accessToken;
    AuthorizedRequest m_request;
    QHash<QString, QString> m_revisions;
    std::function<void(qint64 sent, qint64 total)> m_uploadObserver;
    bool m_uploadCancelled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vellumora::ui
