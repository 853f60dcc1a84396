#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace vellumora::host {
class CommandBridge;
}

namespace vellumora::ui {

class Notification;

// The views' way to the host's commands.
class HostBridgeService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap versionInfo READ versionInfo CONSTANT FINAL)
public:
    HostBridgeService(host::CommandBridge &bridge, Notification &notification, QObject *parent = nullptr);

    // Opens an address in the system browser; a failure is shown as a notification.
    Q_INVOKABLE void openUrl(const QString &url);
    QVariantMap versionInfo() const;

private:
    host::CommandBridge &m_bridge;
    Notification &m_notification;
};

} // namespace vellumora::ui
