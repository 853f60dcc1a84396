/*
 * Signs in to Google Drive and keeps its tokens, in memory for requests and in a token store for
 * the next start. Sign-in itself runs in BaseOAuthService, which this class completes with
 * saveTokens for storage and onTokensReceived for memory. On a later start, initialize merely
 * loads the stored access token, while restoreSession also tests it with an account request.
 * Stored-token reads, the delayed restore and account replies check a weak pointer to m_alive
 * before touching the service, as they may arrive after its destruction.
 */
#include "cloud/google_drive_service.h"

#include "persistence/local_store.h"
#include "services/provider_network.h"
#include "services/scheduler.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace vellumora::ui {
namespace {
const QString kNotConnected = QStringLiteral("Not connected to Google Drive");
const QString kNoAccessToken = QStringLiteral("No access token available");
} // namespace

// The last argument of m_request lets it hand back a renewed access token, so that isConnected and
// later requests work with the new one.
GoogleDriveService::GoogleDriveService(const OAuthServiceContext &context, Storage &storage, ProviderNetwork &network,
                                       Scheduler &scheduler)
    : BaseOAuthService({}, QStringLiteral("googledrive"), context), m_local(context.local), m_network(network),
      m_scheduler(scheduler), m_tokens(storage, QString::fromLatin1(kAccessTokenKey), QString::fromLatin1(kRefreshTokenKey)),
      m_request(network, m_tokens, backendClient(), QStringLiteral("GoogleDriveService"),
                [this](const QString &renewed) { m_accessToken = renewed; })
{
}

GoogleDriveService::~GoogleDriveService() = default;

QString GoogleDriveService::getProviderName() const
{
    return QStringLiteral("GoogleDriveService");
}

QString GoogleDriveService::providerId() const
{
    return QStringLiteral("googledrive");
}

void GoogleDriveService::connect(Callback<void> done)
{
    // The base class must be named: an unqualified call would come back to this override and
    // recurse without end.
    BaseOAuthService::connect(std::move(done));
}

void GoogleDriveService::handleOAuthCallback(const QString &code, const QString &state, Callback<void> done)
{
    BaseOAuthService::handleOAuthCallback(code, state, std::move(done));
}

bool GoogleDriveService::isConnected() const
{
    return m_accessToken.has_value();
}

// Writes to storage only; the token in memory is set by onTokensReceived.
void GoogleDriveService::saveTokens(const QString &accessToken, const std::optional<QString> &refreshToken)
{
    m_tokens.writeAccess(accessToken);
    // Without a new refresh token the stored one stays, instead of being overwritten by an empty
    // value.
    if (refreshToken && !refreshToken->isEmpty())
        m_tokens.writeRefresh(*refreshToken);
    // Storage runs in call order, so this read sees the write above.
    m_tokens.readAccess([accessToken](const std::optional<QString> &stored) {
        // Logs whether the two match, not the token itself.
        qInfo().noquote() << "💾 [GoogleDriveService] Tokens saved; access token read back"
                          << (stored == accessToken ? "matches" : "does NOT match");
    });
}

void GoogleDriveService::onTokensReceived(const QString &accessToken, const std::optional<QString> &)
{
    m_accessToken = accessToken;
}

// Makes no request to Google, so a token loaded here may have expired. Success is reported even
// when nothing was stored, and m_accessToken then keeps its value.
void GoogleDriveService::initialize(Callback<void> done)
{
    std::weak_ptr<bool> alive = m_alive;
    m_tokens.readAccess([this, alive, done = std::move(done)](const std::optional<QString> &token) {
        if (alive.expired())
            return;
        if (token) {
            m_accessToken = token;
            qInfo().noquote() << "🔑 [GoogleDriveService] Stored access token loaded (length" << token->size() << ")";
        }
        done(Outcome<void>::success());
    });
}

void GoogleDriveService::restoreSession(Callback<bool> done)
{
    std::weak_ptr<bool> alive = m_alive;
    m_tokens.readAccess([this, alive, done = std::move(done)](const std::optional<QString> &token) {
        if (alive.expired())
            return;
        if (!token) {
            qInfo().noquote() << "ℹ️ [GoogleDriveService] No stored session";
            // Having no stored session is a normal result, reported as success with false rather
            // than as a failure.
            done(Outcome<bool>::success(false));
            return;
        }
        // Set before the check because fetchAccount takes its token from here. isConnected is
        // therefore already true during the delay and the request; finishRestore takes that back
        // if the check fails.
        m_accessToken = token;
        m_scheduler.schedule(kRestoreDelayMs, [this, alive, done] {
            // Checked again after the delay, since the service may have been destroyed in the
            // meantime.
            if (alive.expired())
                return;
            fetchAccount([this, alive, done](const Outcome<CloudAccount> &account, int status) {
                if (!alive.expired())
                    finishRestore(account, status, done);
            });
        });
    });
}

// Ends a restore in one of three ways. An account gives true and keeps everything. Status 401 or
// 400 gives false and removes the stored tokens. Anything else, such as 503 or 0 for no HTTP
// answer, gives false but leaves the tokens in storage for a later attempt.
void GoogleDriveService::finishRestore(const Outcome<CloudAccount> &account, int status, const Callback<bool> &done)
{
    if (account.ok()) {
        qInfo().noquote() << "✅ [GoogleDriveService] Session restored";
        done(Outcome<bool>::success(true));
        return;
    }
    // Only refused tokens are removed; after trouble on the way they may still be good.
    if (status == 401 || status == 400) {
        qWarning().noquote() << "⚠️ [GoogleDriveService] Stored token refused (" + QString::number(status) + "); tokens removed";
        m_tokens.removeBoth();
    } else {
        qWarning().noquote() << "⚠️ [GoogleDriveService] Session not restored; the stored tokens are kept:" << account.error();
    }
    // Both failing cases drop the token in memory, so isConnected turns false even where the
    // stored tokens are kept.
    m_accessToken.reset();
    done(Outcome<bool>::success(false));
}

void GoogleDriveService::getUserInfo(Callback<CloudAccount> done)
{
    // The HTTP status matters to the restore alone, so it is dropped here.
    fetchAccount([done = std::move(done)](const Outcome<CloudAccount> &account, int) { done(account); });
}

// Has a side effect: a non-empty fallback token is moved into m_accessToken, after which
// isConnected is true and later calls skip the local store.
std::optional<QString> GoogleDriveService::usableToken()
{
    if (!m_accessToken) {
        const std::optional<QString> fallback = m_local.getItem(QString::fromLatin1(kFallbackTokenKey));
        if (fallback && !fallback->isEmpty())
            m_accessToken = fallback;
    }
    return m_accessToken;
}

// Shared by getUserInfo and restoreSession. Besides the result it passes on the HTTP status, which
// finishRestore needs to tell a refused token from other trouble.
void GoogleDriveService::fetchAccount(const AccountDone &done)
{
    std::weak_ptr<bool> alive = m_alive;
    const std::optional<QString> token = usableToken();
    if (!token) {
        deliverLater(&backendClient(), [alive, done] {
            if (!alive.expired())
                done(Outcome<CloudAccount>::failure(kNotConnected), 0);
        });
        return;
    }
    // Drive's "about" call demands a fields parameter; "user" limits the answer to the part read
    // below.
    const ProviderRequest request{"GET", QUrl(m_network.endpoints().googleApiUrl + QStringLiteral("/drive/v3/about?fields=user")), {}, {}};
    m_request.send(request, *token, [this, alive, done](const ProviderReply &reply) {
        if (alive.expired())
            return;
        if (!reply.ok()) {
            // Status 0 means no HTTP answer came, so the network's own error text is used. A 403
            // with the reason "Forbidden" becomes "Failed to get user info: Forbidden".
            const QString error = reply.status == 0 ? reply.networkError
                                                    : QStringLiteral("Failed to get user info: ") + QString::fromUtf8(reply.reason);
            errorHandler().handle(error, {ServiceErrorOptions::Severity::Silent,
                                          std::nullopt,
                                          {{QStringLiteral("provider"), QStringLiteral("googledrive")},
                                           {QStringLiteral("operation"), QStringLiteral("getUserInfo")}}});
            done(Outcome<CloudAccount>::failure(error), reply.status);
            return;
        }
        // Qt's JSON conversions fall back to empty values, so a missing field gives an empty name
        // or email rather than an error.
        const QJsonObject user = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("user")).toObject();
        done(Outcome<CloudAccount>::success({user.value(QStringLiteral("displayName")).toString(),
                                             user.value(QStringLiteral("emailAddress")).toString()}),
             reply.status);
    });
}

// Google is not asked to revoke anything; the tokens are only forgotten here.
void GoogleDriveService::disconnect(Callback<void> done)
{
    // Cleared first, so isConnected is false at once, before storage has done its part.
    m_accessToken.reset();
    m_local.removeItem(getStateKey());
    std::weak_ptr<bool> alive = m_alive;
    // Success is shown and done is called only after the removal has called back.
    m_tokens.removeBoth([this, alive, done = std::move(done)] {
        if (alive.expired())
            return;
        qInfo().noquote() << "👋 [GoogleDriveService] Disconnected";
        successHandler().showCloudSuccess(QStringLiteral("disconnect"));
        done(Outcome<void>::success());
    });
}

void GoogleDriveService::getAccessToken(Callback<QString> done)
{
    // Copied at the time of the call: a disconnect before the answer is delivered does not change
    // it.
    const std::optional<QString> token = m_accessToken;
    std::weak_ptr<bool> alive = m_alive;
    deliverLater(&backendClient(), [alive, token, done = std::move(done)] {
        if (!alive.expired())
            done(token ? Outcome<QString>::success(*token) : Outcome<QString>::failure(kNoAccessToken));
    });
}

// Fills memory and the fallback key but not m_tokens. A later usableToken can find this token,
// while restoreSession, which reads m_tokens, does not.
void GoogleDriveService::setAccessToken(const QString &token)
{
    m_accessToken = token;
    m_local.setItem(QString::fromLatin1(kFallbackTokenKey), token);
}

// File operations arrive with the provider's file API (issue 20); until then they fail.
namespace {
const QString kFilesUnavailable = QStringLiteral("File operations are not available yet");
}

void GoogleDriveService::listFiles(const QString &, Callback<QList<CloudFile>> done)
{
    // The callback uses nothing of the service, so it needs no m_alive check.
    deliverLater(&backendClient(), [done] { done(Outcome<QList<CloudFile>>::failure(kFilesUnavailable)); });
}

void GoogleDriveService::downloadFile(const QString &, Callback<QString> done)
{
    deliverLater(&backendClient(), [done] { done(Outcome<QString>::failure(kFilesUnavailable)); });
}

void GoogleDriveService::uploadFile(const QString &, const QString &, Callback<CloudFile> done)
{
    deliverLater(&backendClient(), [done] { done(Outcome<CloudFile>::failure(kFilesUnavailable)); });
}

void GoogleDriveService::deleteFile(const QString &, Callback<void> done)
{
    deliverLater(&backendClient(), [done] { done(Outcome<void>::failure(kFilesUnavailable)); });
}

} // namespace vellumora::ui
