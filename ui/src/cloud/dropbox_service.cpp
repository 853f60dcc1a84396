/*
 * Signs in to Dropbox through the backend and keeps the access token in two places: in memory,
 * where its presence means "connected", and in storage, from where initialize and restoreSession
 * load it. Account requests go through m_request, which may renew the token and then updates the
 * copy in memory. Answers from storage, the scheduler and the network can arrive after the service
 * is gone, so their callbacks hold a weak pointer to m_alive and stop once it has expired. File
 * operations answer with a fixed failure.
 */
#include "cloud/dropbox_service.h"

#include "services/provider_network.h"
#include "services/scheduler.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace vellumora::ui {
namespace {
const QString kNoClient = QStringLiteral("No Dropbox client available");
const QString kNoAccessToken = QStringLiteral("No access token available");

// The status and what Dropbox said about it, compact when it is JSON.
QString failureOf(const ProviderReply &reply)
{
    // Without an HTTP answer there is only the network layer's own text to show.
    if (reply.status == 0)
        return reply.networkError;
    const QJsonDocument json = QJsonDocument::fromJson(reply.body);
    // Compact JSON keeps the message on one line; a body that is not JSON is shown as it came.
    const QString body = json.isNull() ? QString::fromUtf8(reply.body) : QString::fromUtf8(json.toJson(QJsonDocument::Compact));
    return QStringLiteral("Dropbox request failed with status %1: %2").arg(reply.status).arg(body);
}
} // namespace

// The callback given to m_request puts a renewed token into m_accessToken. Without it, later
// requests would go on sending the old one.
DropboxService::DropboxService(const OAuthServiceContext &context, Storage &storage, ProviderNetwork &network, Scheduler &scheduler)
    : BaseOAuthService({}, QStringLiteral("dropbox"), context), m_network(network), m_scheduler(scheduler),
      m_tokens(storage, QString::fromLatin1(kAccessTokenKey), QString::fromLatin1(kRefreshTokenKey)),
      m_request(network, m_tokens, backendClient(), QStringLiteral("DropboxService"),
                [this](const QString &renewed) { m_accessToken = renewed; })
{
}

DropboxService::~DropboxService() = default;

QString DropboxService::getProviderName() const
{
    return QStringLiteral("DropboxService");
}

QString DropboxService::providerId() const
{
    return QStringLiteral("dropbox");
}

void DropboxService::connect(Callback<void> done)
{
    BaseOAuthService::connect(std::move(done));
}

void DropboxService::handleOAuthCallback(const QString &code, const QString &state, Callback<void> done)
{
    BaseOAuthService::handleOAuthCallback(code, state, std::move(done));
}

bool DropboxService::isConnected() const
{
    // Says only that a token is held. An expired or revoked one still counts until a check such as
    // finishRestore drops it.
    return m_accessToken.has_value();
}

void DropboxService::saveTokens(const QString &accessToken, const std::optional<QString> &refreshToken)
{
    m_tokens.writeAccess(accessToken);
    // A sign-in that brings no refresh token, or an empty one, leaves the stored one in place
    // instead of wiping it.
    if (refreshToken && !refreshToken->isEmpty())
        m_tokens.writeRefresh(*refreshToken);
    // Storage runs in call order, so this read sees the write above.
    m_tokens.readAccess([accessToken](const std::optional<QString> &stored) {
        // Logs only whether the two match, never the token. The lambda uses nothing of the
        // service, so it needs no check that the service is still there.
        qInfo().noquote() << "💾 [DropboxService] Tokens saved; access token read back"
                          << (stored == accessToken ? "matches" : "does NOT match");
    });
}

void DropboxService::onTokensReceived(const QString &accessToken, const std::optional<QString> &)
{
    // Sets the copy in memory only; writing to storage is the work of saveTokens.
    m_accessToken = accessToken;
}

// A saved Dropbox comes back connected at start-up, unchecked, as Google Drive does.
void DropboxService::initialize(Callback<void> done)
{
    std::weak_ptr<bool> alive = m_alive;
    m_tokens.readAccess([this, alive, done = std::move(done)](const std::optional<QString> &token) {
        if (alive.expired())
            return;
        // Having no stored token is not an error: the service stays disconnected and start-up
        // still reports success.
        if (token) {
            m_accessToken = token;
            qInfo().noquote() << "🔑 [DropboxService] Stored access token loaded (length" << token->size() << ")";
        }
        done(Outcome<void>::success());
    });
}

// Unlike initialize, this asks Dropbox whether the stored token still works, and answers true only
// if it does.
void DropboxService::restoreSession(Callback<bool> done)
{
    std::weak_ptr<bool> alive = m_alive;
    m_tokens.readAccess([this, alive, done = std::move(done)](const std::optional<QString> &token) {
        if (alive.expired())
            return;
        if (!token) {
            qInfo().noquote() << "ℹ️ [DropboxService] No stored session";
            // No stored session is a normal outcome, so it is a success carrying false, not a
            // failure.
            done(Outcome<bool>::success(false));
            return;
        }
        // Must be set before the check, because fetchAccount reads the token from memory and fails
        // without one. The service therefore counts as connected during the delay and the check.
        m_accessToken = token;
        // The service may go away during the wait or during the request after it, so alive is
        // tested again at each step.
        m_scheduler.schedule(kRestoreDelayMs, [this, alive, done] {
            if (alive.expired())
                return;
            fetchAccount([this, alive, done](const Outcome<CloudAccount> &account, int status) {
                if (!alive.expired())
                    finishRestore(account, status, done);
            });
        });
    });
}

void DropboxService::finishRestore(const Outcome<CloudAccount> &account, int status, const Callback<bool> &done)
{
    // Only the fact that the account could be read matters here; its name and address are not
    // kept.
    if (account.ok()) {
        qInfo().noquote() << "✅ [DropboxService] Session restored";
        done(Outcome<bool>::success(true));
        return;
    }
    // Only a refused token is forgotten; after trouble on the way it may still be good.
    if (status == 401 || status == 400) {
        qWarning().noquote() << "⚠️ [DropboxService] Stored token refused (" + QString::number(status) + "); it is forgotten";
        m_tokens.writeAccess(QString());
    } else {
        qWarning().noquote() << "⚠️ [DropboxService] Session not restored; the stored token is kept:" << account.error();
    }
    // Memory is emptied in both cases, so the service shows as disconnected even when the stored
    // token is kept.
    m_accessToken.reset();
    done(Outcome<bool>::success(false));
}

void DropboxService::getUserInfo(Callback<CloudAccount> done)
{
    // The status matters to finishRestore alone and is dropped for outside callers.
    fetchAccount([done = std::move(done)](const Outcome<CloudAccount> &account, int) { done(account); });
}

void DropboxService::fetchAccount(const AccountDone &done)
{
    std::weak_ptr<bool> alive = m_alive;
    // Nothing is sent without a token. The caller gets status 0, which finishRestore does not take
    // for a refusal.
    if (!m_accessToken) {
        reportSilently(kNoClient);
        deliverLater(&backendClient(), [alive, done] {
            if (!alive.expired())
                done(Outcome<CloudAccount>::failure(kNoClient), 0);
        });
        return;
    }
    // This endpoint takes no arguments, so the request has neither a body nor a Content-Type.
    const ProviderRequest request{"POST", QUrl(m_network.endpoints().dropboxApiUrl + QStringLiteral("/2/users/get_current_account")), {}, {}};
    m_request.send(request, *m_accessToken, [this, alive, done](const ProviderReply &reply) {
        if (alive.expired())
            return;
        if (!reply.ok()) {
            // The listing is tried after any failure, not just a refusal, and the original error
            // is kept for the report.
            checkAppFolder(failureOf(reply), reply.status, done);
            return;
        }
        const QJsonObject account = QJsonDocument::fromJson(reply.body).object();
        const QString name = account.value(QStringLiteral("name")).toObject().value(QStringLiteral("display_name")).toString();
        const QString email = account.value(QStringLiteral("email")).toString();
        // A missing name or address does not fail the lookup; placeholders fill the gaps.
        done(Outcome<CloudAccount>::success({name.isEmpty() ? QStringLiteral("Unknown") : name,
                                             email.isEmpty() ? QString::fromLatin1(kNoEmail) : email}),
             reply.status);
    });
}

// An app limited to its own folder may not read the account but can still list.
void DropboxService::checkAppFolder(const QString &accountFailure, int accountStatus, const AccountDone &done)
{
    // The empty path is the top folder, which for an App Folder token is the app's own folder.
    const ProviderRequest request{"POST",
                                  QUrl(m_network.endpoints().dropboxApiUrl + QStringLiteral("/2/files/list_folder")),
                                  {{"Content-Type", "application/json"}},
                                  R"({"path":""})"};
    // The token may have been cleared while the account request was running, for example by a
    // disconnect.
    if (!m_accessToken) {
        reportSilently(accountFailure);
        done(Outcome<CloudAccount>::failure(accountFailure), accountStatus);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // The account request already had its one renewal.
    m_request.send(
        request, *m_accessToken,
        [this, alive, accountFailure, accountStatus, done](const ProviderReply &reply) {
            if (alive.expired())
                return;
            if (reply.ok()) {
                qInfo().noquote() << "ℹ️ [DropboxService] Account not readable, folder listing allowed: App Folder access";
                // The status passed on is now the listing's, not that of the refused account
                // request.
                done(Outcome<CloudAccount>::success({QStringLiteral("App Folder User"), QString::fromLatin1(kAppFolderEmail)}),
                     reply.status);
                return;
            }
            // The caller hears why the account could not be read; the listing's error is not
            // mentioned.
            reportSilently(accountFailure);
            done(Outcome<CloudAccount>::failure(accountFailure), accountStatus);
        },
        AuthorizedRequest::Renewal::Skipped);
}

void DropboxService::reportSilently(const QString &error) const
{
    // Silent severity, with the operation named getUserInfo even when the lookup came from
    // restoreSession.
    errorHandler().handle(error, {ServiceErrorOptions::Severity::Silent,
                                  std::nullopt,
                                  {{QStringLiteral("provider"), QStringLiteral("dropbox")},
                                   {QStringLiteral("operation"), QStringLiteral("getUserInfo")}}});
}

void DropboxService::disconnect(Callback<void> done)
{
    std::weak_ptr<bool> alive = m_alive;
    // Reads storage rather than memory, so a token that was saved but never loaded is revoked as
    // well.
    m_tokens.readAccess([this, alive, done = std::move(done)](const std::optional<QString> &token) {
        if (alive.expired())
            return;
        // Shared by both routes below. With a stored token it runs once the backend has answered
        // the revocation, by which time the service may be gone, hence its own check.
        auto signOut = [this, alive, done] {
            if (alive.expired())
                return;
            m_tokens.writeAccess(QString());
            m_accessToken.reset();
            qInfo().noquote() << "👋 [DropboxService] Disconnected";
            successHandler().showCloudSuccess(QStringLiteral("disconnect"));
            done(Outcome<void>::success());
        };
        // A failed revocation is logged by the client and does not stop the sign-out.
        if (token)
            backendClient().revokeToken(*token, signOut);
        else
            signOut();
    });
}

void DropboxService::getAccessToken(Callback<QString> done) const
{
    std::weak_ptr<bool> alive = m_alive;
    // Answers from storage, so it can return a token while isConnected is false, as after a
    // restore that failed for lack of a connection.
    m_tokens.readAccess([alive, done = std::move(done)](const std::optional<QString> &token) {
        if (alive.expired())
            return;
        done(token ? Outcome<QString>::success(*token) : Outcome<QString>::failure(kNoAccessToken));
    });
}

void DropboxService::setAccessToken(const QString &token)
{
    // Both copies change together: memory for requests made now, storage for the next start.
    m_accessToken = token;
    m_tokens.writeAccess(token);
}

// File operations arrive with the provider's file API (issue 20); until then they fail.
namespace {
const QString kFilesUnavailable = QStringLiteral("File operations are not available yet");
}

void DropboxService::listFiles(const QString &, Callback<QList<CloudFile>> done)
{
    // The failure goes through deliverLater instead of a direct call, as fetchAccount does without
    // a token. The path is ignored, and the three operations below work the same way.
    deliverLater(&backendClient(), [done] { done(Outcome<QList<CloudFile>>::failure(kFilesUnavailable)); });
}

void DropboxService::downloadFile(const QString &, Callback<QString> done)
{
    deliverLater(&backendClient(), [done] { done(Outcome<QString>::failure(kFilesUnavailable)); });
}

void DropboxService::uploadFile(const QString &, const QString &, Callback<CloudFile> done)
{
    deliverLater(&backendClient(), [done] { done(Outcome<CloudFile>::failure(kFilesUnavailable)); });
}

void DropboxService::deleteFile(const QString &, Callback<void> done)
{
    deliverLater(&backendClient(), [done] { done(Outcome<void>::failure(kFilesUnavailable)); });
}

} // namespace vellumora::ui
