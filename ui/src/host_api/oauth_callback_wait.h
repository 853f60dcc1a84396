#pragma once

#include "host_api/host_api.h"
#include "core/outcome.h"
#include "core/scheduler.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace vellumora::ui {

// The wait for the provider's redirect, as the host's callback server reports it. One wait
// listens at a time; a newer wait silences the older one, which then ends only by its own
// timer, so a stale timer can never cut short the sign-in that replaced it.
class OAuthCallbackWait : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 300000;
    // Longer error codes from the browser are cut: they end up in a notification.
    static constexpr int kMaxErrorCodeLength = 64;

    OAuthCallbackWait(HostApi &host, Scheduler &scheduler, QObject *parent = nullptr);
    ~OAuthCallbackWait() override;

    void listen(Callback<OAuthCallbackPayload> done);
    // The state the current sign-in expects, once the backend has signed it; until then a
    // declined redirect of any state ends the wait.
    void expectState(const QString &state);
    // Ends the current wait at once with "Sign-in cancelled".
    void cancel();

private:
    struct Wait
    {
        Callback<OAuthCallbackPayload> done;
        Scheduler::TaskId timer = 0;
        QString expectedState;
    };
    using WaitId = quint64;

    void onCallback(const OAuthCallbackPayload &received);
    void onDeclined(const OAuthDeclined &declined);
    // Takes the wait out of the books before its callback runs, so the callback may start
    // a new wait.
    std::optional<Wait> finish(WaitId id);
    void unsubscribe();

    HostApi &m_host;
    Scheduler &m_scheduler;
    QHash<WaitId, Wait> m_waits;
    WaitId m_current = 0;
    WaitId m_nextId = 0;
    std::optional<HostApi::SubscriptionId> m_callbackSubscription;
    std::optional<HostApi::SubscriptionId> m_declinedSubscription;
};

} // namespace vellumora::ui
