/*
 * Keeps a storage provider's session: the access token in memory and in storage, the start-up
 * load, the restore, the sign-out and the reporting of failed requests. The token in memory alone
 * decides isConnected(); TokenStore holds the lasting copy and is written separately. Storage
 * answers through callbacks, so those that use the service hold a weak pointer to m_alive and
 * return without calling done once it has gone. Derived classes supply fetchAccount(),
 * revokeGrant() and forgetRefusedTokens() for the provider's own part.
 */
#include "cloud/provider_service_base.h"

#include "cloud/oauth_addresses.h"
#include "core/log_categories.h"

#include "core/scheduler.h"
#include "i18n/translator.h"

#include <QDebug>

#include <utility>

namespace vellumora::ui {

// m_request is given m_tokens and a callback that writes m_accessToken, so both have to stay
// declared ahead of it in the class. Through that callback a renewed token replaces the one in
// memory.
ProviderServiceBase::ProviderServiceBase(const Identity &identity, const OAuthServiceContext &context, Storage &storage,
                                         ProviderNetwork &network, Scheduler &scheduler)
      : BaseOAuthService({}, identity.provider, context), m_serviceName(identity.serviceName), m_displayName(identity.displayName),
        m_iconName(identity.iconName), m_network(network), m_scheduler(scheduler),
        m_tokens(storage, identity.accessKey, identity.refreshKey),
        m_request(network, m_tokens, backendClient(), identity.serviceName, [this](const QString &renewed) { m_accessToken = renewed; })
{}

ProviderServiceBase::~ProviderServiceBase() = default;

QString ProviderServiceBase::getProviderName() const
{
    return m_serviceName;
}

QString ProviderServiceBase::providerId() const
{
    return provider();
}

// With callbackPort() at 0 the redirect address is built from the port passed in; with any other
// value the argument is ignored and getOAuthRedirectUri() is used.
void ProviderServiceBase::useCallbackPort(quint16 port)
{
    backendClient().setRedirectUri(callbackPort() == 0 ? getLoopbackRedirectUri(port) : getOAuthRedirectUri());
}

void ProviderServiceBase::signInEnded()
{
    backendClient().forgetVerifier();
}

void ProviderServiceBase::connect(Callback<void> done)
{
    BaseOAuthService::connect(std::move(done));
}

void ProviderServiceBase::handleOAuthCallback(const QString &code, const QString &state, Callback<void> done)
{
    BaseOAuthService::handleOAuthCallback(code, state, std::move(done));
}

bool ProviderServiceBase::isConnected() const
{
    return m_accessToken.has_value();
}

void ProviderServiceBase::saveTokens(const QString &accessToken, const std::optional<QString> &refreshToken)
{
    m_tokens.writeAccess(accessToken);
    // An absent or empty refresh token leaves the stored one alone, so saving an answer that
    // brought only an access token does not lose the means to renew it.
    if (refreshToken && !refreshToken->isEmpty())
        m_tokens.writeRefresh(*refreshToken);
    // Storage runs in call order, so this read sees the write above.
    m_tokens.readAccess([name = m_serviceName, accessToken](const std::optional<QString> &stored) {
        // Only the result of the comparison is logged, not the token. The name is captured by
        // value, so this callback does not depend on the service being alive.
        qCInfo(lcCloud).noquote() << "💾 [" + name + "] Tokens saved; access token read back"
                                  << (stored == accessToken ? "matches" : "does NOT match");
    });
}

// Updates memory only. The refresh token is ignored here, as saveTokens() is what stores it.
void ProviderServiceBase::onTokensReceived(const QString &accessToken, const std::optional<QString> &)
{
    m_accessToken = accessToken;
}

// Succeeds whether or not a token was stored: done says only that the read has ended, and
// isConnected() tells the rest. If nothing is stored, a token already in memory stays.
void ProviderServiceBase::initialize(Callback<void> done)
{
    std::weak_ptr<bool> alive = m_alive;
    m_tokens.readAccess([this, alive, done = std::move(done)](const std::optional<QString> &token) {
        if (alive.expired())
            return;
        if (token) {
            m_accessToken = token;
            qCInfo(lcCloud).noquote() << "🔑 [" + m_serviceName + "] Stored access token loaded (length" << token->size() << ")";
        }
        done(Outcome<void>::success());
    });
}

// Reads the stored token, waits kRestoreDelayMs and then checks the token by fetching the account.
// The token is in memory during the wait, so isConnected() is already true before the check has
// passed. A session that cannot be restored is reported as a success holding false, not as a
// failure.
void ProviderServiceBase::restoreSession(Callback<bool> done)
{
    std::weak_ptr<bool> alive = m_alive;
    m_tokens.readAccess([this, alive, done = std::move(done)](const std::optional<QString> &token) {
        if (alive.expired())
            return;
        if (!token) {
            qCInfo(lcCloud).noquote() << "ℹ️ [" + m_serviceName + "] No stored session";
            done(Outcome<bool>::success(false));
            return;
        }
        m_accessToken = token;
        // The service can be destroyed during this wait, so alive is tested again when it ends.
        m_scheduler.schedule(kRestoreDelayMs, [this, alive, done] {
            if (alive.expired())
                return;
            fetchAccount([this, done](const Outcome<CloudAccount> &account, int status) { finishRestore(account, status, done); });
        });
    });
}

void ProviderServiceBase::finishRestore(const Outcome<CloudAccount> &account, int status, const Callback<bool> &done)
{
    if (account.ok()) {
        qCInfo(lcCloud).noquote() << "✅ [" + m_serviceName + "] Session restored";
        done(Outcome<bool>::success(true));
        return;
    }
    // Only a refused token is forgotten; after trouble on the way it may still be good.
    if (status == 401 || status == 400) {
        qCWarning(lcCloud).noquote() << "⚠️ [" + m_serviceName + "] Stored token refused (" + QString::number(status)
                                            + "); it is forgotten";
        forgetRefusedTokens();
    } else {
        qCWarning(lcCloud).noquote() << "⚠️ [" + m_serviceName + "] Session not restored; the stored tokens are kept:"
                                     << account.error();
    }
    // Memory is cleared after either branch. With status 503, for example, the stored token stays
    // for a later restore, but the service counts as not connected until then.
    m_accessToken.reset();
    done(Outcome<bool>::success(false));
}

void ProviderServiceBase::getUserInfo(Callback<CloudAccount> done)
{
    fetchAccount([done = std::move(done)](const Outcome<CloudAccount> &account, int) { done(account); });
}

// Takes the token out of memory, reads both stored tokens, has the grant revoked and leaves the
// removal to finishSignOut(). The stored tokens are removed last, because the revocation needs
// them.
void ProviderServiceBase::disconnect(Callback<void> done)
{
    // File operations stop at once; the token in memory may be newer than the stored one.
    auto access = std::make_shared<std::optional<QString>>(std::exchange(m_accessToken, std::nullopt));
    forgetSignInExtras();
    std::weak_ptr<bool> alive = m_alive;
    // Both reads are queued now, before anything the caller queues next (a clear of all data).
    m_tokens.readAccess([access](const std::optional<QString> &stored) {
        if (!*access)
            *access = stored;
    });
    // Storage runs in call order, so the access read has finished and *access is settled: the
    // token from memory if there was one, otherwise the stored one.
    m_tokens.readRefresh([this, alive, access, done = std::move(done)](const std::optional<QString> &refresh) {
        if (alive.expired())
            return;
        // With neither token there is nothing to revoke or remove, so this ends as a success
        // without a notification.
        if (!*access && !refresh) {
            qCInfo(lcCloud).noquote() << "ℹ️ [" + m_serviceName + "] Not signed in: nothing to revoke";
            done(Outcome<void>::success());
            return;
        }
        revokeGrant(*access, refresh, [this, alive, done](const Outcome<void> &revoked) {
            if (!alive.expired())
                finishSignOut(revoked, done);
        });
    });
}

// Removes both stored tokens whatever revoked holds and looks at the result only afterwards, so a
// caller continuing from done comes after the removal.
void ProviderServiceBase::finishSignOut(const Outcome<void> &revoked, const Callback<void> &done)
{
    std::weak_ptr<bool> alive = m_alive;
    m_tokens.removeBoth([this, alive, revoked, done] {
        if (alive.expired())
            return;
        qCInfo(lcCloud).noquote() << "👋 [" + m_serviceName + "] Disconnected";
        if (revoked.ok()) {
            successHandler().showCloudSuccess(QStringLiteral("disconnect"));
            done(Outcome<void>::success());
            return;
        }
        const QString key = QStringLiteral("errors.services.cloud.revokeNotReached");
        errorHandler().handle(revoked.error(),
                              {ServiceErrorOptions::Severity::User,
                               key,
                               {{QStringLiteral("provider"), provider()}, {QStringLiteral("operation"), QStringLiteral("revoke")}}});
        // Signed out all the same; the failure carries what the user is to do, for a view that
        // stays open over the notification.
        done(Outcome<void>::failure(translator().t(key)));
    });
}

void ProviderServiceBase::send(const ProviderRequest &request, const QString &accessToken, AuthorizedRequest::Done done,
                               AuthorizedRequest::Renewal renewal)
{
    // The request object dies with the service and drops its answers then.
    m_request.send(request, accessToken, std::move(done), renewal);
}

void ProviderServiceBase::announce(const QString &operation, const QVariantMap &context, const std::optional<QString> &error,
                                   FailureKind kind) const
{
    if (!error) {
        // A listing that succeeds stays silent; one that fails is still reported below.
        if (operation != QLatin1String("list"))
            successHandler().showCloudSuccess(operation);
        return;
    }
    // The caller settles these two kinds with the user, so a notification here would come on top
    // of that question.
    if (kind == FailureKind::Exists || kind == FailureKind::Changed)
        return;
    // An Explained text is already translated. handleCloudError() would replace it with the
    // operation's general text, such as uploadFailed for "upload".
    if (kind != FailureKind::Explained) {
        errorHandler().handleCloudError(*error, operation, context);
        return;
    }
    QVariantMap withOperation = context;
    withOperation.insert(QStringLiteral("operation"), operation);
    errorHandler().handleExplained(*error, withOperation);
}

// Logs the technical text and returns the text for the user with the kind that announce() goes by.
// A conflict becomes Exists or Changed only when the caller passed that kind; with the default it
// gets the changedElsewhere text as Explained.
std::pair<QString, FailureKind> ProviderServiceBase::explain(ProviderProblem problem, const QString &technical, const QString &operation,
                                                             FailureKind conflictKind) const
{
    qCWarning(lcCloud).noquote() << "⚠️ [" + m_serviceName + "] Request failed:" << technical;
    if (problem == ProviderProblem::Conflict && conflictKind == FailureKind::Exists)
        return {translator().t(QStringLiteral("errors.services.cloud.fileExists")), conflictKind};
    if (problem == ProviderProblem::Conflict && conflictKind == FailureKind::Changed)
        return {translator().t(QStringLiteral("errors.services.cloud.changedElsewhere")), conflictKind};
    const QString key = problemMessageKey(problem);
    // Other has no key, so the operation decides: "delete" gives deleteFailed, unless the
    // technical text holds one of the phrases cloudErrorKey() tests first. The kind is Explained
    // even then, because the text is translated.
    return {translator().t(key.isEmpty() ? ServiceErrorHandler::cloudErrorKey(technical, operation) : key), FailureKind::Explained};
}

// The flag is set first because aborting finishes replies at once, and code run from there must
// already see uploadCancelled() as true. It also covers a cancel between two requests of one save,
// when nothing is in flight to abort.
void ProviderServiceBase::cancelUploads()
{
    m_uploadCancelled = true;
    m_network.cancelUploads();
}

ProviderRequest ProviderServiceBase::asUpload(ProviderRequest request) const
{
    std::weak_ptr<bool> alive = m_alive;
    // Set even without an observer, since having this callback is what puts the reply on the
    // network's list of uploads. The observer is looked up at each call, so one set midway hears
    // the rest.
    request.uploadProgress = [this, alive](qint64 sent, qint64 total) {
        if (!alive.expired() && m_uploadObserver)
            m_uploadObserver(sent, total);
    };
    return request;
}

// An empty revision removes the entry, so knownRevision() returns an empty string for a forgotten
// path just as for one never seen.
void ProviderServiceBase::rememberRevision(const QString &path, const QString &revision)
{
    if (revision.isEmpty())
        m_revisions.remove(path);
    else
        m_revisions.insert(path, revision);
}

} // namespace vellumora::ui
