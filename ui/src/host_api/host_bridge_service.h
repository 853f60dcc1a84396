#pragma once

#include "host_api/oauth_records.h"
#include "core/outcome.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace vellumora::ui {

class HostApi;
class Notification;
class OAuthCallbackWait;
class Scheduler;

// What the views and the sign-in ask of the host beyond its plain commands: opening an
// address with a notification on failure, quitting, the version, whether a host answers at all, and
// the wait for the sign-in redirect.
class HostBridgeService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap versionInfo READ versionInfo CONSTANT FINAL)
public:
    HostBridgeService(HostApi &host, Notification &notification, Scheduler &scheduler, QObject *parent = nullptr);
    ~HostBridgeService() override;

    // Opens an address in the system browser; a failure is shown as a notification.
    Q_INVOKABLE void openUrl(const QString &url);
    // Quits as closing the window does, so whatever guards the close is asked; a refusal
    // (the user chose to stay) is only logged.
    Q_INVOKABLE void closeWindow();
    QVariantMap versionInfo() const;

    // True when the host answers its theater probe; never fails.
    void isAvailable(std::function<void(bool)> done);

    // The redirect's code and state, or "OAuth timeout" after five minutes. Begin it before
    // the browser opens so a quick redirect is not missed.
    void listenForOAuthCallback(Callback<OAuthCallbackPayload> done);
    void expectOAuthState(const QString &state);
    void cancelOAuthWait();

private:
    HostApi &m_host;
    Notification &m_notification;
    std::unique_ptr<OAuthCallbackWait> m_oauthWait;
};

} // namespace vellumora::ui
