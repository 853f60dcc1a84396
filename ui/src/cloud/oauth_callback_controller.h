#pragma once

#include "core/outcome.h"
#include "core/scheduler.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vellumora::ui {

class LocalStore;
class Router;
class Translator;

// What the "/oauth-callback" page shows and does when a provider's redirect lands in the UI
// layer itself: hand code and state to the cloud store, then return to where the sign-in
// began. On the desktop the redirect goes to the host instead, so the page stays unused.
class OAuthCallbackController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY changed FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed FINAL)
public:
    enum class Status { Processing, Success, Error };
    Q_ENUM(Status)

    static constexpr int kReturnDelayMs = 1000;

    // Completes a sign-in with the redirect's code and state; an empty provider means the
    // active one.
    using Completion = std::function<void(const QString &code, const QString &state, const QString &provider, Callback<void> done)>;

    OAuthCallbackController(LocalStore &local, Router &router, Scheduler &scheduler, const Translator &translator, Completion complete,
                            QObject *parent = nullptr);
    ~OAuthCallbackController() override;

    Status status() const { return m_status; }
    const QString &errorText() const { return m_errorText; }

    // The page was opened with this query: code, state, error and, optionally, provider.
    Q_INVOKABLE void start(const QVariantMap &query);
    // Back to the page the sign-in began on, or to "/".
    Q_INVOKABLE void returnToApp();
    // Resets the page and goes to "/"; it starts no sign-in by itself.
    Q_INVOKABLE void retry();
    // The page is gone: a pending return is dropped, and so is a late answer.
    Q_INVOKABLE void leave();

signals:
    void changed();

private:
    void succeed();
    void fail(const QString &error);
    void setStatus(Status status, const QString &errorText = {});

    LocalStore &m_local;
    Router &m_router;
    Scheduler &m_scheduler;
    const Translator &m_translator;
    Completion m_complete;
    Status m_status = Status::Processing;
    QString m_errorText;
    std::optional<Scheduler::TaskId> m_returnTask;
    // Each visit of the page; answers meant for an earlier visit are dropped.
    quint64 m_visit = 0;
};

} // namespace vellumora::ui
