/*
 * Serves the WebSocket side: a client is admitted by its token, then sends commands and is sent
 * the state. accept() sorts each new connection into refused, admitted by its Authorization
 * header, or waiting, where receive() must see the token before a timer runs out. Admitted clients
 * then get the state from broadcastState() after changes. m_clients holds the arrival, rate and
 * admission of each connection, and a socket missing from it no longer counts.
 */
#include "remote/local_control_socket.h"

#include <algorithm>

#include "remote/remote_commands.h"
#include "remote/remote_secrets.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWebSocket>

namespace vellumora::ui {
namespace {
QString encode(const QJsonObject &message)
{
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// A script's author reads the close reason, not this code: each one names the rule it broke.
void refuse(QWebSocket *socket, const QString &reason)
{
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
}
} // namespace

LocalControlSocket::LocalControlSocket(RemoteCommands &commands, QObject *parent)
      : QObject(parent), m_commands(commands), m_server(QStringLiteral("Vellumora control"), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &LocalControlSocket::accept);
    m_stateThrottle.setSingleShot(true);
    m_stateThrottle.setInterval(kStateInterval);
    connect(&m_stateThrottle, &QTimer::timeout, this, &LocalControlSocket::broadcastState);
    // Changes while the timer runs do not restart it, so a steady stream still goes out once per
    // interval, with the state as it is when the timer fires.
    connect(&m_commands, &RemoteCommands::stateChanged, this, [this] {
        if (!m_stateThrottle.isActive())
            m_stateThrottle.start();
    });
}

LocalControlSocket::~LocalControlSocket()
{
    stop();
}

QString LocalControlSocket::address() const
{
    return isRunning() ? QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()) : QString();
}

QString LocalControlSocket::start(quint16 port, const std::string &token)
{
    stop();
    m_token = token;
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return m_server.errorString();
    return {};
}

void LocalControlSocket::stop()
{
    if (!m_server.isListening())
        return;
    m_server.close();
    // The list is emptied and this object's handlers are cut before closing, so the disconnected
    // handler cannot erase entries during the loop. That handler would also have freed the socket,
    // so deleteLater() is called here.
    const auto clients = m_clients;
    m_clients.clear();
    for (const auto &[socket, client] : clients) {
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("Remote control switched off"));
        socket->deleteLater();
    }
}

// An empty m_token, as before the first start(), matches nothing, not even an empty candidate.
bool LocalControlSocket::isToken(const QByteArray &candidate) const
{
    return !m_token.empty() && sameSecret(candidate.toStdString(), m_token);
}

void LocalControlSocket::accept()
{
    // One signal may stand for several pending connections, so the queue is emptied until it gives
    // null.
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        // Scripts send no Origin; a browser does, and any site open in it could reach this port:
        // a page has no business here, whatever it knows.
        const auto admitted = std::count_if(m_clients.begin(), m_clients.end(), [](const auto &entry) { return entry.second.authorized; });
        if (!socket->origin().isEmpty() || admitted >= kMaxClients) {
            refuse(socket, socket->origin().isEmpty() ? QStringLiteral("Too many clients: at most %1 at a time").arg(kMaxClients)
                                                      : QStringLiteral("Browser pages may not connect: leave out the Origin header"));
            socket->deleteLater();
            continue;
        }
        if (int(m_clients.size() - std::size_t(admitted)) >= kMaxWaiting) {
            // Clients without a token order before admitted ones, then by arrival. With arrival 4
            // admitted, and 7 and 9 waiting, 7 has to go.
            const auto longest = std::min_element(m_clients.begin(), m_clients.end(), [](const auto &a, const auto &b) {
                return !a.second.authorized && (b.second.authorized || a.second.arrival < b.second.arrival);
            });
            // Closing may already take it out of the list; it stops counting either way.
            QWebSocket *const gone = longest->first;
            refuse(gone, QStringLiteral("No token yet, and another client needs the place: send the control token first"));
            m_clients.erase(gone);
        }
        // Both limits are set, since one message may come in several frames.
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        Client &client = m_clients[socket];
        client.arrival = ++m_arrivals;
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) { receive(socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, socket, [socket] {
            socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("Only text messages (JSON) are read"));
        });
        // Erasing a socket that is no longer listed does nothing, so this also serves a client
        // pushed out above.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_clients.erase(socket);
            socket->deleteLater();
        });
        // A client that can set headers is admitted during the handshake and needs no timer;
        // mid(7) skips "Bearer ".
        const QByteArray header = socket->request().rawHeader("Authorization");
        if (header.startsWith("Bearer ") && isToken(header.mid(7))) {
            admit(socket, client);
            continue;
        }
        // The socket is the timer's context, so deleting it cancels the call. The lookup is
        // repeated because the client may have been admitted or dropped meanwhile. The wait is
        // told in seconds: 2500 ms reads 2.5.
        QTimer::singleShot(m_tokenWait, socket, [this, socket] {
            const auto found = m_clients.find(socket);
            if (found != m_clients.end() && !found->second.authorized)
                refuse(socket, QStringLiteral("No token within %1 s: send the control token first").arg(m_tokenWait.count() / 1000.0));
        });
    }
}

void LocalControlSocket::admit(QWebSocket *socket, Client &client)
{
    // Set before anything is sent; from here on broadcastState() includes this client.
    client.authorized = true;
    socket->sendTextMessage(encode({{QStringLiteral("type"), QStringLiteral("state")}, {QStringLiteral("state"), m_commands.state()}}));
}

void LocalControlSocket::receive(QWebSocket *socket, const QString &text)
{
    const auto found = m_clients.find(socket);
    // Messages over the client's rate are dropped without an answer, token attempts included,
    // because the rate is checked before admission.
    if (found == m_clients.end() || !found->second.rate.allow())
        return;
    Client &client = found->second;
    // Text that is not a JSON object becomes an empty one: a waiting client is then refused for
    // sending no token, and an admitted one has an empty command name run.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    if (!client.authorized) {
        // The token message is used up here: a command in the same message is not run.
        if (isToken(message.value(QStringLiteral("token")).toString().toLatin1())) {
            admit(socket, client);
            return;
        }
        socket->sendTextMessage(encode({{QStringLiteral("type"), QStringLiteral("result")},
                                        {QStringLiteral("ok"), false},
                                        {QStringLiteral("error"), QStringLiteral("Unauthorized")}}));
        refuse(socket, message.contains(QStringLiteral("token"))
                           ? QStringLiteral("Wrong token: send the one kept in the control-token file")
                           : QStringLiteral("No token: send {\"token\": \"<token>\"} or an Authorization header first"));
        return;
    }
    const RemoteCommands::Result result
        = m_commands.run(message.value(QStringLiteral("command")).toString(), message.value(QStringLiteral("value")));
    QJsonObject answer{{QStringLiteral("type"), QStringLiteral("result")}, {QStringLiteral("ok"), result.ok}};
    if (!result.ok)
        answer.insert(QStringLiteral("error"), result.error);
    socket->sendTextMessage(encode(answer));
}

void LocalControlSocket::broadcastState()
{
    // Sending may drop a client and so change m_clients, which is why the targets are collected
    // first. A QPointer turns null if its socket is deleted meanwhile.
    QList<QPointer<QWebSocket>> sockets;
    for (const auto &[socket, client] : m_clients) {
        if (client.authorized)
            sockets.append(socket);
    }
    const QString state = encode({{QStringLiteral("type"), QStringLiteral("state")}, {QStringLiteral("state"), m_commands.state()}});
    for (const QPointer<QWebSocket> &socket : sockets) {
        if (socket)
            socket->sendTextMessage(state);
    }
}

} // namespace vellumora::ui
