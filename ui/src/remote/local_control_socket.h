#pragma once

#include "remote/rate_limiter.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocketServer>

#include <chrono>
#include <map>
#include <string>

class QWebSocket;

namespace vellumora::ui {

class RemoteCommands;

// The control interface's live side for automation: a WebSocket on 127.0.0.1 that pushes the
// state as it changes and takes the same commands as the HTTP side. A client proves itself
// with the control token, in an "Authorization: Bearer" header or as its first message
// {"token": …}; until then it gets nothing. Browser pages (which send an Origin) are refused.
// Every refusal closes with a reason that names the rule, for the script's author to read.
//   client → {"command", "value"?}     client ← {"type": "state", "state"}, {"type": "result", "ok", "error"?}
class LocalControlSocket : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = 4 * 1024;
    // Clients let in; those still to show the token have places of their own, the one that
    // has waited longest giving way to a newcomer, so idle sockets cannot keep the owner out.
    static constexpr int kMaxClients = 16;
    static constexpr int kMaxWaiting = 4;
    static constexpr double kMessagesPerSecond = 20;
    static constexpr double kBurst = 40;
    static constexpr std::chrono::seconds kTokenWait{3};
    static constexpr std::chrono::milliseconds kStateInterval{100};

    explicit LocalControlSocket(RemoteCommands &commands, QObject *parent = nullptr);
    ~LocalControlSocket() override;

    // Empty on success, otherwise why not.
    QString start(quint16 port, const std::string &token);
    void stop();
    bool isRunning() const { return m_server.isListening(); }
    QString address() const;
    void setTokenWait(std::chrono::milliseconds wait) { m_tokenWait = wait; }

private:
    struct Client
    {
        bool authorized = false;
        quint64 arrival = 0;
        RateLimiter rate{kMessagesPerSecond, kBurst};
    };

    void accept();
    void receive(QWebSocket *socket, const QString &text);
    void admit(QWebSocket *socket, Client &client);
    void broadcastState();
    bool isToken(const QByteArray &candidate) const;

    RemoteCommands &m_commands;
    QWebSocketServer m_server;
    std::string m_token;
    std::map<QWebSocket *, Client> m_clients;
    QTimer m_stateThrottle;
    std::chrono::milliseconds m_tokenWait = kTokenWait;
    quint64 m_arrivals = 0;
};

} // namespace vellumora::ui
