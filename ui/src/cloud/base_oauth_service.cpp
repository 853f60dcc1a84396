/*
 * Carries a provider's sign-in through two separate halves. connect() obtains the authorization
 * address, stores the state and the page to return to, and opens the address;
 * handleOAuthCallback() later compares the returned state with the stored one, has the code
 * exchanged and lets completeWith() keep the tokens. The halves meet in the local store under
 * getStateKey(), so the state must be stored before a callback can be accepted. Failures are
 * reported to the error handler before done is called.
 */
#include "cloud/base_oauth_service.h"
#include "core/log_categories.h"

#include "core/router.h"
#include "cloud/oauth_addresses.h"
#include "storage/local_store.h"
#include "host_api/host_api.h"
#include "host_api/host_bridge_service.h"

#include <QDebug>

namespace vellumora::ui {
namespace {
const QString kStateMismatch = QStringLiteral("Invalid OAuth state. Possible CSRF attack.");
const QString kInsecureAddress = QStringLiteral("The sign-in address from the backend is not a secure (https) address");
} // namespace

BaseOAuthService::BaseOAuthService(OAuthConfig config, const QString &provider, const OAuthServiceContext &context)
      : m_config(std::move(config)), m_provider(provider), m_host(context.host), m_hostService(context.hostService), m_local(context.local),
        m_router(context.router), m_translator(context.translator), m_errors(context.translator, context.notification),
        m_success(context.translator, context.notification),
        m_client(BackendOAuthConfig{context.backendUrl, provider, getOAuthRedirectUri()}, context.host, context.local, context.secrets)
{}

BaseOAuthService::~BaseOAuthService() = default;

// A provider named "MyDrive" uses "mydrive_oauth_state". Each provider name has its own key, so
// sign-ins with different providers do not overwrite each other; a second one with the same
// provider replaces the first state.
QString BaseOAuthService::getStateKey() const
{
    return getProviderName().toLower() + QStringLiteral("_oauth_state");
}

void BaseOAuthService::connect(Callback<void> done)
{
    qCInfo(lcCloud).noquote() << "🔐 [" + getProviderName() + "] Starting sign-in inside the application host";
    std::weak_ptr<bool> alive = m_alive;
    m_client.authorize([this, alive, done = std::move(done)](const Outcome<AuthorizeResponse> &authorized) {
        // Must come before any use of a member: the answer can arrive after the service is
        // destroyed. In that case done is not called.
        if (alive.expired())
            return;
        if (!authorized.ok()) {
            failConnect(authorized.error(), done);
            return;
        }
        const AuthorizeResponse &response = authorized.value();
        // The state is stored before the address is opened, because handleOAuthCallback() refuses
        // a redirect when it finds no stored state.
        m_local.setItem(getStateKey(), response.state);
        m_hostService.expectOAuthState(response.state);
        // The callback route is not recorded, or the user would be sent back to the callback page
        // after signing in.
        if (m_router.currentPath() != QLatin1String(kCallbackRoute))
            m_local.setItem(QString::fromLatin1(kReturnToKey), m_router.currentPath());
        openAuthorizationUrl(response.authorizationUrl, [this, alive, done](const Outcome<void> &opened) {
            if (alive.expired())
                return;
            if (!opened.ok()) {
                failConnect(opened.error(), done);
                return;
            }
            // Success here means that the address was opened, not that the user has signed in; the
            // tokens come only through handleOAuthCallback().
            done(opened);
        });
    });
}

// The address comes from the backend's answer, so it is checked here, ahead of the host call that
// opens it.
void BaseOAuthService::openAuthorizationUrl(const QString &url, Callback<void> done)
{
    if (!isSecureSignInAddress(url)) {
        qCCritical(lcCloud).noquote() << "❌ [" + getProviderName() + "] Refusing a sign-in address that is not https";
        deliverLater(&m_client, [done = std::move(done)] { done(Outcome<void>::failure(kInsecureAddress)); });
        return;
    }
    m_host.openUrl(url, std::move(done));
}

void BaseOAuthService::failConnect(const QString &error, const Callback<void> &done) const
{
    m_errors.handleCloudError(error, QStringLiteral("connect"), {{QStringLiteral("provider"), m_provider}});
    done(Outcome<void>::failure(error));
}

void BaseOAuthService::handleOAuthCallback(const QString &code, const QString &state, Callback<void> done)
{
    // An empty state is refused too: skipping the comparison would let any redirect in.
    const std::optional<QString> expected = m_local.getItem(getStateKey());
    // A redirect is refused when its state is empty, when none is stored, or when the two differ:
    // stored "a1" and returned "b2" end in kStateMismatch, and the code is never exchanged.
    if (state.isEmpty() || !expected || *expected != state) {
        deliverLater(&m_client, [this, alive = std::weak_ptr<bool>(m_alive), done = std::move(done)] {
            if (!alive.expired())
                failCallback(kStateMismatch, done);
        });
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_client.handleCallback(code, state, [this, alive, done = std::move(done)](const Outcome<OAuthTokens> &exchanged) {
        if (alive.expired())
            return;
        if (!exchanged.ok()) {
            failCallback(exchanged.error(), done);
            return;
        }
        completeWith(exchanged.value(), done);
    });
}

// An exchange can succeed and still bring no access token; that counts as a failure and nothing is
// saved. The refresh token is passed on unchecked. Removing the state at the end makes a repeat of
// the same redirect fail the comparison.
void BaseOAuthService::completeWith(const OAuthTokens &tokens, const Callback<void> &done)
{
    if (tokens.accessToken.isEmpty()) {
        failCallback(QStringLiteral("No access token received from backend"), done);
        return;
    }
    saveTokens(tokens.accessToken, tokens.refreshToken);
    onTokensReceived(tokens.accessToken, tokens.refreshToken);
    m_local.removeItem(getStateKey());
    // Only the length of the token goes to the log, not the token.
    qCInfo(lcCloud).noquote() << "✅ [" + getProviderName() + "] Signed in (access token length" << tokens.accessToken.size() << ")";
    m_success.showCloudSuccess(QStringLiteral("connect"));
    done(Outcome<void>::success());
}

// The state is dropped on failure too, so another attempt has to begin with connect(). It goes
// before done runs, so a sign-in started from done does not lose its new state.
void BaseOAuthService::failCallback(const QString &error, const Callback<void> &done)
{
    m_errors.handleOAuthError(error, {{QStringLiteral("provider"), m_provider}, {QStringLiteral("step"), QStringLiteral("callback")}});
    m_local.removeItem(getStateKey());
    done(Outcome<void>::failure(error));
}

} // namespace vellumora::ui
