#include "host_api/oauth_callback_wait.h"

#include <QDebug>
#include <QJsonObject>

namespace vellumora::ui {
namespace {
const QString kCallbackEvent = QStringLiteral("oauth-callback");
const QString kDeclinedEvent = QStringLiteral("oauth-callback-error");
} // namespace

OAuthCallbackWait::OAuthCallbackWait(host::CommandBridge &bridge, Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_bridge(bridge), m_scheduler(scheduler)
{
}

OAuthCallbackWait::~OAuthCallbackWait()
{
    // The bridge outlives a reload of the UI layer: leave no listener behind in it.
    unsubscribe();
    for (const Wait &wait : std::as_const(m_waits))
        m_scheduler.cancel(wait.timer);
}

void OAuthCallbackWait::listen(Callback<OAuthCallbackPayload> done)
{
    unsubscribe();
    const WaitId id = ++m_nextId;
    m_current = id;
    Wait wait;
    wait.done = std::move(done);
    wait.timer = m_scheduler.schedule(kTimeoutMs, [this, id] {
        const std::optional<Wait> ended = finish(id);
        if (!ended)
            return;
        qWarning().noquote() << "⏱️ [HostBridge] No OAuth redirect within" << kTimeoutMs / 1000 << "seconds";
        ended->done(Outcome<OAuthCallbackPayload>::failure(QStringLiteral("OAuth timeout")));
    });
    m_waits.insert(id, std::move(wait));
    m_callbackSubscription = m_bridge.subscribe(kCallbackEvent, [this](const QJsonValue &payload) { onCallback(payload); });
    m_declinedSubscription = m_bridge.subscribe(kDeclinedEvent, [this](const QJsonValue &payload) { onDeclined(payload); });
    qInfo().noquote() << "👂 [HostBridge] Waiting for the OAuth redirect";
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
    qInfo().noquote() << "🚫 [HostBridge] OAuth wait cancelled";
    deliverLater(this, [done = ended->done] { done(Outcome<OAuthCallbackPayload>::failure(QStringLiteral("Sign-in cancelled"))); });
}

void OAuthCallbackWait::onCallback(const QJsonValue &payload)
{
    const std::optional<Wait> ended = finish(m_current);
    if (!ended)
        return;
    const OAuthCallbackPayload received = OAuthCallbackPayload::fromJson(payload.toObject());
    qInfo().noquote() << "✅ [HostBridge] OAuth redirect received (code length" << received.code.size() << ")";
    ended->done(Outcome<OAuthCallbackPayload>::success(received));
}

void OAuthCallbackWait::onDeclined(const QJsonValue &payload)
{
    const auto current = m_waits.constFind(m_current);
    if (current == m_waits.constEnd())
        return;
    const QJsonObject declined = payload.toObject();
    const QString state = declined.value(QLatin1String("state")).toString();
    if (!current->expectedState.isEmpty() && state != current->expectedState) {
        qWarning().noquote() << "⚠️ [HostBridge] Ignoring a declined OAuth redirect of another sign-in";
        return;
    }
    const QString error = declined.value(QLatin1String("error")).toString().left(kMaxErrorCodeLength);
    const std::optional<Wait> ended = finish(m_current);
    qWarning().noquote() << "🚫 [HostBridge] OAuth redirect carries an error:" << error;
    ended->done(Outcome<OAuthCallbackPayload>::failure(QStringLiteral("The sign-in was declined in the browser (") + error
                                                       + QLatin1Char(')')));
}

std::optional<OAuthCallbackWait::Wait> OAuthCallbackWait::finish(WaitId id)
{
    const auto found = m_waits.find(id);
    if (found == m_waits.end())
        return std::nullopt;
    Wait wait = std::move(*found);
    m_waits.erase(found);
    m_scheduler.cancel(wait.timer);
    if (id == m_current) {
        unsubscribe();
        m_current = 0;
    }
    return wait;
}

void OAuthCallbackWait::unsubscribe()
{
    if (m_callbackSubscription)
        m_bridge.unsubscribe(*std::exchange(m_callbackSubscription, std::nullopt));
    if (m_declinedSubscription)
        m_bridge.unsubscribe(*std::exchange(m_declinedSubscription, std::nullopt));
}

} // namespace vellumora::ui
