/*
 * Passes requests from the views and the sign-in on to the host and turns the outcomes into a
 * notification, a log line or a plain bool. The redirect wait is kept in its own object, to which
 * the sign-in calls are forwarded.
 */
#include "host_api/host_bridge_service.h"

#include "host_api/host_api.h"
#include "host_api/oauth_callback_wait.h"
#include "config/version_info.h"
#include "core/log_categories.h"
#include "core/notification.h"

#include <QPointer>

namespace vellumora::ui {

HostBridgeService::HostBridgeService(HostApi &host, Notification &notification, Scheduler &scheduler, QObject *parent)
      : QObject(parent), m_host(host), m_notification(notification), m_oauthWait(std::make_unique<OAuthCallbackWait>(host, scheduler))
{}

// Defined here because the header only forward-declares OAuthCallbackWait, and unique_ptr needs
// the full type to delete it.
HostBridgeService::~HostBridgeService() = default;

void HostBridgeService::openUrl(const QString &url)
{
    // The answer may come after this service is gone; the QPointer is then null and the error is
    // dropped.
    m_host.openUrl(url, [self = QPointer(this)](const Outcome<void> &outcome) {
        if (self && !outcome.ok())
            self->m_notification.showError(outcome.error());
    });
}

void HostBridgeService::closeWindow()
{
    m_host.closeWindow([](const Outcome<void> &outcome) {
        if (!outcome.ok())
            qCInfo(lcHost).noquote() << "The window stays open:" << outcome.error();
    });
}

QVariantMap HostBridgeService::versionInfo() const
{
    const VersionInfo info = getVersionInfo();
    return {{QStringLiteral("name"), info.name},
            {QStringLiteral("version"), info.version},
            {QStringLiteral("notice"), info.notice},
            {QStringLiteral("copyright"), info.copyright},
            {QStringLiteral("repository"), info.repository}};
}

void HostBridgeService::isAvailable(std::function<void(bool)> done)
{
    // Passes on whether the call succeeded, not its value: a window outside theater mode answers
    // false and still counts as available.
    m_host.isTheaterMode([done = std::move(done)](const Outcome<bool> &outcome) { done(outcome.ok()); });
}

void HostBridgeService::listenForOAuthCallback(Callback<OAuthCallbackPayload> done)
{
    m_oauthWait->listen(std::move(done));
}

void HostBridgeService::expectOAuthState(const QString &state)
{
    // Reaches only a wait already begun, so it has no effect before listenForOAuthCallback.
    m_oauthWait->expectState(state);
}

void HostBridgeService::cancelOAuthWait()
{
    m_oauthWait->cancel();
}

} // namespace vellumora::ui
