#pragma once

#include "remote/pairing_guard.h"
#include "remote/paired_devices.h"
#include "remote/rate_limiter.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocketServer>

#include <chrono>
#include <map>
#include <optional>

class QTcpSocket;
class QWebSocket;

namespace vellumora::ui {

class RemoteCommands;
class Translator;

// The phone remote: a page on the address the user chose and a WebSocket beside it on the same
// port. A phone pairs once with the code shown in the settings and keeps the token it gets;
// only paired phones run commands and see the state, and the script's text only when the user
// lets it. Off until started.
//   phone → {"pair": code, "name"}, {"hello": token}, {"command", "value"?}
//   phone ← {"type": "paired", "token"}, {"type": "refused", "reason", "retryAfter"?},
//           {"type": "state", "state"}, {"type": "script", "blocks" (readerBlocks(), null when not shown)},
//           {"type": "result", "ok", "error"}
class PhoneRemoteServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString address READ address NOTIFY statusChanged FINAL)
    Q_PROPERTY(bool reachableFromPhones READ reachableFromPhones NOTIFY statusChanged FINAL)
    Q_PROPERTY(QStringList networkAddresses READ networkAddresses CONSTANT FINAL)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY pairingCodeChanged FINAL)
    Q_PROPERTY(int pairedCount READ pairedCount NOTIFY pairedChanged FINAL)
    Q_PROPERTY(int connectedCount READ connectedCount NOTIFY connectionsChanged FINAL)
    Q_PROPERTY(QStringList interfaces READ interfaces CONSTANT FINAL)
public:
    static constexpr qint64 kMaxRequestHeadBytes = 8 * 1024;
    static constexpr qint64 kMaxMessageBytes = 4 * 1024;
    // Paired phones; those still pairing have places of their own, the one that has waited
    // longest giving way to a newcomer, so idle sockets cannot keep a phone out.
    static constexpr int kMaxPhones = 8;
    static constexpr int kMaxPairing = 4;
    static constexpr int kMaxPageRequests = 32;
    static constexpr double kMessagesPerSecond = 20;
    static constexpr double kBurst = 40;
    // A page request's head arrives within this; at kMaxPageRequests the oldest unfinished
    // one gives way to a new connection.
    static constexpr std::chrono::seconds kRequestTimeout{5};
    // An unpaired phone has this long to pair before it is let go.
    static constexpr std::chrono::seconds kPairingWindow{120};
    // State goes out at most this often while the script scrolls.
    static constexpr std::chrono::milliseconds kStateInterval{100};

    PhoneRemoteServer(RemoteCommands &commands, const Translator &translator, QString devicesFile, QObject *parent = nullptr);
    ~PhoneRemoteServer() override;

    bool start(const QHostAddress &address, quint16 port);
    void stop();
    bool isRunning() const { return m_http.isListening(); }
    // The page's address, "http://192.168.1.20:47617/"; empty while stopped.
    QString address() const;
    // False while stopped or on a loopback address, which leads a phone only back to itself.
    bool reachableFromPhones() const { return isRunning() && !m_http.serverAddress().isLoopback(); }
    QString error() const { return m_error; }
    QString pairingCode() const { return m_guard.code(); }
    int pairedCount() const { return m_devices.count(); }
    int connectedCount() const;
    static QStringList interfaces();
    // The interfaces a phone on the network could reach.
    static QStringList networkAddresses();
    void setShowsScript(bool shows);
    void setPairingWindow(std::chrono::milliseconds window) { m_pairingWindow = window; }

    // Unpairs every phone and closes their connections; false when the record could not be emptied.
    Q_INVOKABLE bool forgetPairedDevices();

signals:
    void statusChanged();
    void pairingCodeChanged();
    void pairedChanged();
    void connectionsChanged();

private:
    struct Phone
    {
        bool paired = false;
        quint64 arrival = 0;
        RateLimiter rate{kMessagesPerSecond, kBurst};
        QTimer *pairingDeadline = nullptr;
    };

    void acceptPageRequests();
    void readPageRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body, bool headOnly = false);
    void acceptPhones();
    void receive(QWebSocket *socket, const QString &message);
    void handlePairing(QWebSocket *socket, Phone &phone, const QJsonObject &message);
    void admit(QWebSocket *socket, Phone &phone);
    void sendState(QWebSocket *socket);
    void sendScript(QWebSocket *socket);
    QList<QPointer<QWebSocket>> pairedPhones() const;
    void broadcastState();
    void broadcastScript();
    // Where the page a phone's socket may come from was served: this address, and on
    // loopback its name as well.
    QStringList pageOrigins() const;

    RemoteCommands &m_commands;
    const Translator &m_translator;
    PairedDevices m_devices;
    PairingGuard m_guard;
    QTcpServer m_http;
    QWebSocketServer m_sockets;
    QList<QTcpSocket *> m_pageRequests; // the oldest first
    std::map<QWebSocket *, Phone> m_phones;
    quint64 m_arrivals = 0;
    QTimer m_stateThrottle;
    bool m_showsScript = false;
    // The script as it goes out, made once per change of the script and only while it is shown.
    std::optional<QJsonArray> m_scriptBlocks;
    std::chrono::milliseconds m_pairingWindow = kPairingWindow;
    QString m_error;
};

} // namespace vellumora::ui
