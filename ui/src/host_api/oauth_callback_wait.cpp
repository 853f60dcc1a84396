/*
 * Turns the host's redirect events, a timer and cancellation into at most one callback per wait.
 * listen starts the timer, files the wait under a new id and subscribes; whichever ending comes
 * first takes the wait out through finish, so a later one finds nothing and returns. Host events
 * and cancellation act on the wait named by m_current, while each timer carries its own id.
 */
#include "host_api/oauth_callback_wait.h"
#include "core/log_categories.h"

#include <QDebug>

namespace vellumora::ui {

OAuthCallbackWait::OAuthCallbackWait(HostApi &host, Scheduler &scheduler, QObject *parent)
      : QObject(parent), m_host(host), m_scheduler(scheduler)
{}

OAuthCallbackWait::~OAuthCallbackWait()
{
    // The host outlives a reload of the UI layer: leave no listener behind in it.
    unsubscribe();
    // The timers' lambdas hold a bare this, so none may outlive the object. The callbacks of these
    // waits are dropped without being run.
    for (const Wait &wait : std::as_const(m_waits))
        m_scheduler.cancel(wait.timer);
}

void OAuthCallbackWait::listen(Callback<OAuthCallbackPayload> done)
{
    // listen overwrites both subscription ids below; without this step the older listeners could
    // no longer be removed from the host.
    unsubscribe();
    // Ids start at 1, which leaves 0 in m_current to mean that no wait is listening.
    const WaitId id = ++m_nextId;
    m_current = id;
    Wait wait;
    wait.done = std::move(done);
    wait.timer = m_scheduler.schedule(kTimeoutMs, [this, id] {
        const std::optional<Wait> ended = finish(id);
        if (!ended)
            return;
        qCWarning(lcHost).noquote() << "⏱️ [HostBridge] No OAuth redirect within" << kTimeoutMs / 1000 << "seconds";
        ended->done(Outcome<OAuthCallbackPayload>::failure(QStringLiteral("OAuth timeout")));
    });
    m_waits.insert(id, std::move(wait));
    m_callbackSubscription = m_host.onOAuthCallback([this](const OAuthCallbackPayload &received) { onCallback(received); });
    m_declinedSubscription = m_host.onOAuthCallbackDeclined([this](const OAuthDeclined &declined) { onDeclined(declined); });
    qCInfo(lcHost).noquote() << "👂 [HostBridge] Waiting for the OAuth redirect";
}

void OAuthCallbackWait::expectState(const QString &state)
{
    if (const auto wait = m_waits.find(m_current); wait != m_waits.end())
        wait->expectedState = state;
}

void OAuthCallbackWait::cancel()
{
    const std::optional<Wait> ended = finish(m_current);
    if (!ended)
        return;
    qCInfo(lcHost).noquote() << "🚫 [HostBridge] OAuth wait cancelled";
    // The callback is handed to deliverLater instead of being run here, so the caller of cancel is
    // not re-entered from its own call.
    deliverLater(this, [done = ended->done] { done(Outcome<OAuthCallbackPayload>::failure(QStringLiteral("Sign-in cancelled"))); });
}

void OAuthCallbackWait::onCallback(const OAuthCallbackPayload &received)
{
    const std::optional<Wait> ended = finish(m_current);
    if (!ended)
        return;
    qCInfo(lcHost).noquote() << "✅ [HostBridge] OAuth redirect received (code length" << received.code.size() << ")";
    ended->done(Outcome<OAuthCallbackPayload>::success(received));
}

void OAuthCallbackWait::onDeclined(const OAuthDeclined &declined)
{
    const auto current = m_waits.constFind(m_current);
    if (current == m_waits.constEnd())
        return;
    // With expected state "A", a refusal carrying "B" leaves the wait, its timer and its listeners
    // as they were.
    if (!current->expectedState.isEmpty() && declined.state != current->expectedState) {
        qCWarning(lcHost).noquote() << "⚠️ [HostBridge] Ignoring a declined OAuth redirect of another sign-in";
        return;
    }
    const QString error = declined.error.left(kMaxErrorCodeLength);
    // finish erases the entry that current points to, so the iterator must not be used after this.
    const std::optional<Wait> ended = finish(m_current);
    qCWarning(lcHost).noquote() << "🚫 [HostBridge] OAuth redirect carries an error:" << error;
    ended->done(
        Outcome<OAuthCallbackPayload>::failure(QStringLiteral("The sign-in was declined in the browser (") + error + QLatin1Char(')')));
}

std::optional<OAuthCallbackWait::Wait> OAuthCallbackWait::finish(WaitId id)
{
    const auto found = m_waits.find(id);
    if (found == m_waits.end())
        return std::nullopt;
    Wait wait = std::move(*found);
    m_waits.erase(found);
    m_scheduler.cancel(wait.timer);
    // If wait 1 times out after wait 2 has begun, m_current is 2 and the listeners serving wait 2
    // stay subscribed.
    if (id == m_current) {
        unsubscribe();
        m_current = 0;
    }
    return wait;
}

void OAuthCallbackWait::unsubscribe()
{
    // The stored id is cleared as it is handed over, so calling unsubscribe again does nothing.
    if (m_callbackSubscription)
        m_host.unsubscribe(*std::exchange(m_callbackSubscription, std::nullopt));
    if (m_declinedSubscription)
        m_host.unsubscribe(*std::exchange(m_declinedSubscription, std::nullopt));
}

} // namespace vellumora::ui
