#pragma once

#include "remote/rate_limiter.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUdpSocket>

namespace vellumora::ui {

class RemoteCommands;

// OSC over UDP for consoles, Companion and show controllers, bound to the one address the
// user chose (127.0.0.1 unless chosen otherwise). Off until started. Addresses:
//   /vellumora/<action>      an action as its key runs it (no argument, or a non-zero one: a
//                            button's release, 0, does nothing)
//   /vellumora/play, /vellumora/pause
//   /vellumora/speed f       pixels per second
//   /vellumora/position f    percent of the script
class OscListener : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString address READ address NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged FINAL)
    // The addresses it can listen on: the loopback first, then this computer's IPv4 addresses.
    Q_PROPERTY(QStringList interfaces READ interfaces CONSTANT FINAL)
public:
    // OSC messages of ours are a few dozen bytes; larger datagrams are not read.
    static constexpr qint64 kMaxDatagramBytes = 1024;
    static constexpr double kMessagesPerSecond = 50;
    static constexpr double kBurst = 100;

    explicit OscListener(RemoteCommands &commands, QObject *parent = nullptr);

    bool start(const QHostAddress &address, quint16 port);
    void stop();
    bool isRunning() const { return m_socket.state() == QAbstractSocket::BoundState; }
    QString address() const;
    QString error() const { return m_error; }
    static QStringList interfaces();

signals:
    void statusChanged();
    // A message was understood and carried out.
    void messageHandled(const QString &path);

private:
    void readPending();
    bool dispatch(const QString &path, const QString &types, const QList<double> &numbers);

    RemoteCommands &m_commands;
    QUdpSocket m_socket;
    QString m_error;
    RateLimiter m_rate{kMessagesPerSecond, kBurst};
};

} // namespace vellumora::ui
