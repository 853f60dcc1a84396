#pragma once

#include "gamepad/gamepad_poller.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vellumora::ui {

// A view's own gamepad poller: the connected devices for a status line, and the next
// press for an assignment row. It polls while the view exists.
class GamepadWatcher : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool supported READ supported NOTIFY devicesChanged FINAL)
    Q_PROPERTY(int connectedCount READ connectedCount NOTIFY devicesChanged FINAL)
    Q_PROPERTY(bool listening READ listening NOTIFY listeningChanged FINAL)
public:
    explicit GamepadWatcher(QObject *parent = nullptr);
    ~GamepadWatcher() override;

    bool supported() const { return m_poller && m_poller->isSupported(); }
    int connectedCount() const { return m_poller ? m_poller->connectedCount() : 0; }
    bool listening() const { return bool(m_unsubscribe); }

    // The next press is reported once through pressed(), then listening stops.
    Q_INVOKABLE void listen();
    Q_INVOKABLE void stopListening();
    Q_INVOKABLE static QString displayName(const QVariant &buttonIndex);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void devicesChanged();
    void listeningChanged();
    void pressed(double buttonIndex, const QString &buttonName);

private:
    std::unique_ptr<GamepadPoller> m_poller;
    GamepadPoller::Unsubscribe m_unsubscribe;
};

} // namespace vellumora::ui
