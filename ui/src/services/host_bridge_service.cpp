/*
 * Hands the views' request to open an address to the host's command bridge, reporting a failed
 * outcome both in the log and as a notification, and lays the version details out as a map for the
 * views.
 */
#include "services/host_bridge_service.h"

#include "config/version_info.h"
#include "host/command_bridge.h"
#include "services/notification.h"

#include <QDebug>
#include <QPointer>

namespace vellumora::ui {

HostBridgeService::HostBridgeService(host::CommandBridge &bridge, Notification &notification, QObject *parent)
    : QObject(parent), m_bridge(bridge), m_notification(notification)
{
}

void HostBridgeService::openUrl(const QString &url)
{
    // The outcome may arrive after this object is destroyed. The guarded pointer is then null and
    // the outcome is dropped, instead of reaching m_notification through a dead object.
    QPointer<HostBridgeService> self(this);
    m_bridge.invoke(QStringLiteral("open_url"), {{QStringLiteral("url"), url}}, [self](const host::CommandOutcome &outcome) {
        if (!self || outcome.ok())
            return;
        qWarning().noquote() << outcome.error();
        self->m_notification.showError(outcome.error());
    });
}

QVariantMap HostBridgeService::versionInfo() const
{
    const VersionInfo info = getVersionInfo();
    return {{QStringLiteral("name"), info.name},
            {QStringLiteral("version"), info.version},
            {QStringLiteral("notice"), info.notice},
            {QStringLiteral("repository"), info.repository}};
}

} // namespace vellumora::ui
