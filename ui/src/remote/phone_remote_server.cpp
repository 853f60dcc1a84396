/*
 * Serves the phone page over HTTP and, on the same port, the WebSocket through which phones pair,
 * send commands and receive state and script. A connection starts in m_pageRequests;
 * readPageRequest either answers and closes it or hands it to m_sockets, from where acceptPhones
 * enters it in m_phones as unpaired. admit makes it paired, after a known token ("hello") or the
 * right code ("pair"). Only paired phones can run commands and get broadcasts, which follow the
 * change signals of RemoteCommands.
 */
#include "remote/phone_remote_server.h"
#include "core/log_categories.h"

#include "remote/listening_addresses.h"
#include "remote/phone_page.h"
#include "remote/remote_commands.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>
#include <optional>

namespace vellumora::ui {
namespace {
QString encode(const QJsonObject &message)
{
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// The one form of refusal the phone gets; a caller may add fields, as the lockout does with
// retryAfter.
QJsonObject refusal(const QString &reason)
{
    return {{QStringLiteral("type"), QStringLiteral("refused")}, {QStringLiteral("reason"), reason}};
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    // A status without a case of its own is sent with this phrase, so a new one needs a case
    // above.
    default:
        return "Service Unavailable";
    }
}

struct RequestHead
{
    QByteArray method;
    QByteArray path;
    bool upgradesToWebSocket = false;
};

// Takes the head without its closing blank line. "GET /socket?x=1 HTTP/1.1" gives the method "GET"
// and the path "/socket". Lines are split at the line feed, and trimming removes the carriage
// return.
std::optional<RequestHead> parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return std::nullopt;
    const QByteArray &target = requestLine[1];
    const qsizetype query = target.indexOf('?');
    RequestHead parsed{requestLine[0], query < 0 ? target : target.left(query)};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // The header's name and value are compared in lower case, as clients differ in how they
        // write them. If the header is repeated, the last one counts.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "upgrade")
            parsed.upgradesToWebSocket = line.mid(colon + 1).trimmed().toLower() == "websocket";
    }
    return parsed;
}
} // namespace

PhoneRemoteServer::PhoneRemoteServer(RemoteCommands &commands, const Translator &translator, QString devicesFile, QObject *parent)
      : QObject(parent), m_commands(commands), m_translator(translator), m_devices(std::move(devicesFile)),
        m_sockets(QStringLiteral("Vellumora"), QWebSocketServer::NonSecureMode)
{
    m_http.setMaxPendingConnections(kMaxPageRequests);
    connect(&m_http, &QTcpServer::newConnection, this, &PhoneRemoteServer::acceptPageRequests);
    connect(&m_sockets, &QWebSocketServer::newConnection, this, &PhoneRemoteServer::acceptPhones);
    m_stateThrottle.setSingleShot(true);
    m_stateThrottle.setInterval(kStateInterval);
    connect(&m_stateThrottle, &QTimer::timeout, this, &PhoneRemoteServer::broadcastState);
    connect(&m_commands, &RemoteCommands::stateChanged, this, [this] {
        // A running timer is not started again, so a burst of changes leads to one broadcast, at
        // the end of the interval that the first change began. Restarting it would put the
        // broadcast off for as long as changes kept coming.
        if (!m_stateThrottle.isActive())
            m_stateThrottle.start();
    });
    connect(&m_commands, &RemoteCommands::scriptChanged, this, [this] {
        // The cached blocks are dropped even while the script is hidden; otherwise showing it
        // later would send the old text.
        m_scriptBlocks.reset();
        if (m_showsScript)
            broadcastScript();
    });
}

PhoneRemoteServer::~PhoneRemoteServer()
{
    stop();
}

QStringList PhoneRemoteServer::interfaces()
{
    return listeningAddresses();
}

QStringList PhoneRemoteServer::networkAddresses()
{
    QStringList addresses = listeningAddresses();
    // A phone cannot reach this computer through the loopback address.
    addresses.removeIf([](const QString &address) { return QHostAddress(address).isLoopback(); });
    return addresses;
}

QString PhoneRemoteServer::address() const
{
    if (!isRunning())
        return {};
    return QStringLiteral("http://%1:%2/").arg(m_http.serverAddress().toString()).arg(m_http.serverPort());
}

// The origins under which the page itself is served. acceptPhones checks a browser's Origin
// against them, and answer turns them into the WebSocket addresses the page may connect to, so
// both follow from this one list.
QStringList PhoneRemoteServer::pageOrigins() const
{
    const QString port = QString::number(m_http.serverPort());
    const QHostAddress served = m_http.serverAddress();
    // An IPv6 address needs brackets in a URL, or its colons would run into the port's.
    const QString host
        = served.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + served.toString() + QLatin1Char(']') : served.toString();
    QStringList origins{QStringLiteral("http://%1:%2").arg(host, port)};
    // "localhost" names nothing but this computer, so no other site can stand behind it.
    if (served.isLoopback())
        origins.append(QStringLiteral("http://localhost:") + port);
    return origins;
}

// Counts paired phones only; m_phones also holds those still waiting to pair.
int PhoneRemoteServer::connectedCount() const
{
    return int(std::count_if(m_phones.begin(), m_phones.end(), [](const auto &entry) { return entry.second.paired; }));
}

bool PhoneRemoteServer::start(const QHostAddress &address, quint16 port)
{
    // A listening server cannot listen again. Stopping first also means that a failed start leaves
    // the server off, even if it ran before.
    stop();
    if (!m_http.listen(address, port)) {
        m_error = m_http.errorString();
        qCWarning(lcRemote).noquote() << "📱 [Remote] Not listening:" << m_error;
        emit statusChanged();
        return false;
    }
    m_error.clear();
    qCInfo(lcRemote).noquote() << "📱 [Remote] Serving the phone remote on" << this->address();
    emit statusChanged();
    return true;
}

void PhoneRemoteServer::stop()
{
    if (!m_http.isListening())
        return;
    m_http.close();
    for (QTcpSocket *socket : std::as_const(m_pageRequests))
        socket->abort();
    m_pageRequests.clear();
    // The list is emptied before the sockets close, so connectedCount is already 0 when the
    // signals below go out. The copy keeps the sockets to be closed.
    const auto phones = m_phones;
    m_phones.clear();
    for (const auto &[socket, phone] : phones) {
        // Without this each close would run the disconnected handler. That handler also deletes
        // the socket, so the deletion is done here instead.
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        socket->deleteLater();
    }
    emit connectionsChanged();
    emit statusChanged();
}

void PhoneRemoteServer::setShowsScript(bool shows)
{
    if (shows == m_showsScript)
        return;
    m_showsScript = shows;
    // Phones are told in both directions: when the script is hidden, sendScript sends null in
    // place of the blocks.
    broadcastScript();
}

void PhoneRemoteServer::acceptPageRequests()
{
    while (QTcpSocket *socket = m_http.nextPendingConnection()) {
        if (m_pageRequests.size() >= kMaxPageRequests) {
            // New sockets are appended, so the first is the oldest. It leaves the list before the
            // abort, so its disconnected handler finds nothing to remove and leaves the deletion
            // to this code.
            QTcpSocket *const oldest = m_pageRequests.takeFirst();
            oldest->abort();
            oldest->deleteLater();
        }
        m_pageRequests.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readPageRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_pageRequests.removeOne(socket))
                socket->deleteLater();
        });
        // A request that never completes does not hold its place.
        QTimer::singleShot(kRequestTimeout, socket, [this, socket] {
            // A request that was answered or became a WebSocket has left the list. Without the
            // check, this timer would cut off a phone that connected through the same socket.
            if (m_pageRequests.contains(socket))
                socket->abort();
        });
    }
}

// Runs each time data arrives and looks at the request from its start again, until the blank line
// that ends the head is there.
void PhoneRemoteServer::readPageRequest(QTcpSocket *socket)
{
    // Peeked, not read: a WebSocket handshake is handed over whole.
    const QByteArray head = socket->peek(kMaxRequestHeadBytes);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        // No end within the limit: a full buffer means the head is too long, anything less that
        // the rest is still to come.
        if (head.size() >= kMaxRequestHeadBytes)
            answer(socket, 431, "text/plain; charset=utf-8", "Request header too large\n");
        return;
    }
    const std::optional<RequestHead> request = parseHead(head.left(end));
    if (!request) {
        answer(socket, 400, "text/plain; charset=utf-8", "Bad request\n");
        return;
    }
    // Only this path leads to the WebSocket; an upgrade asked for on another path is answered like
    // a plain request.
    if (request->upgradesToWebSocket && request->method == "GET" && request->path == "/socket") {
        m_pageRequests.removeOne(socket);
        // The page handlers come off before the handover, or readPageRequest would go on reacting
        // to the WebSocket's data.
        socket->disconnect(this);
        m_sockets.handleConnection(socket);
        return;
    }
    // The head is only now taken from the socket; the 4 bytes are the blank line's "\r\n\r\n".
    socket->read(end + 4);
    if (request->method != "GET" && request->method != "HEAD") {
        answer(socket, 405, "text/plain; charset=utf-8", "Method not allowed\n");
        return;
    }
    const std::optional<PhonePageAsset> asset = phonePageAsset(request->path, m_translator);
    if (!asset) {
        answer(socket, 404, "text/plain; charset=utf-8", "Not found\n");
        return;
    }
    answer(socket, 200, asset->contentType, asset->body, request->method == "HEAD");
}

// Sends the one response a connection gets and closes it; the socket is no page request
// afterwards.
void PhoneRemoteServer::answer(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body, bool headOnly)
{
    QByteArray sockets;
    for (const QString &origin : pageOrigins())
        sockets += " ws" + origin.mid(4).toLatin1();
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    response += "Content-Type: " + contentType + "\r\n";
    // For HEAD too this is the size of the body that GET would get, as HTTP has it.
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
    response += "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; connect-src" + sockets
                + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n";
    response += "Connection: close\r\n\r\n";
    if (!headOnly)
        response += body;
    // Out of the list and without handlers, the socket can be neither timed out nor answered a
    // second time while the response is still being sent.
    m_pageRequests.removeOne(socket);
    socket->disconnect(this);
    socket->write(response);
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // If the socket has already closed by now, its disconnected signal came before the connection
    // above and will not come again.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void PhoneRemoteServer::acceptPhones()
{
    while (QWebSocket *socket = m_sockets.nextPendingConnection()) {
        // A browser page from anywhere else is not let in, whatever it knows.
        const bool foreignPage = !socket->origin().isEmpty() && !pageOrigins().contains(socket->origin());
        // A client that is no browser sends no Origin and passes the first test, but still has to
        // pair. m_sockets is separate from m_http, so a handshake can finish after stop; isRunning
        // turns that one away.
        if (foreignPage || connectedCount() >= kMaxPhones || !isRunning()) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        // All phones less the paired ones are those still waiting to pair.
        if (int(m_phones.size()) - connectedCount() >= kMaxPairing) {
            // Unpaired sorts before paired, and among the unpaired the lower arrival first. With a
            // paired phone of arrival 1 and waiting ones of 4 and 7, the one with 4 goes.
            const auto longest = std::min_element(m_phones.begin(), m_phones.end(), [](const auto &a, const auto &b) {
                return !a.second.paired && (b.second.paired || a.second.arrival < b.second.arrival);
            });
            // Closing may already take it out of the list; it stops counting either way.
            QWebSocket *const gone = longest->first;
            gone->close(QWebSocketProtocol::CloseCodePolicyViolated);
            m_phones.erase(gone);
        }
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        Phone &phone = m_phones[socket];
        // The number only grows, so a lower one means a longer wait.
        phone.arrival = ++m_arrivals;
        // The timer is the socket's child and is deleted with it; admit stops it once the phone is
        // paired.
        phone.pairingDeadline = new QTimer(socket);
        phone.pairingDeadline->setSingleShot(true);
        connect(phone.pairingDeadline, &QTimer::timeout, socket, [socket] { socket->close(QWebSocketProtocol::CloseCodePolicyViolated); });
        phone.pairingDeadline->start(m_pairingWindow);
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &message) { receive(socket, message); });
        connect(socket, &QWebSocket::binaryMessageReceived, socket,
                [socket] { socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // Nothing is erased when the phone was already dropped for a newcomer, and then no
            // signal goes out.
            if (m_phones.erase(socket))
                emit connectionsChanged();
            socket->deleteLater();
        });
    }
}

void PhoneRemoteServer::receive(QWebSocket *socket, const QString &text)
{
    const auto found = m_phones.find(socket);
    // A socket already dropped from the list may still deliver a message; it is ignored. Messages
    // over the rate are dropped without an answer, pairing attempts included.
    if (found == m_phones.end() || !found->second.rate.allow())
        return;
    Phone &phone = found->second;
    // Text that is not a JSON object becomes an empty one, which counts as a command without a
    // name.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    if (message.contains(QStringLiteral("pair")) || message.contains(QStringLiteral("hello"))) {
        handlePairing(socket, phone, message);
        return;
    }
    // A command before pairing ends the connection, whereas a wrong code or an unknown token
    // leaves it open for another try within the pairing window.
    if (!phone.paired) {
        socket->sendTextMessage(encode(refusal(QStringLiteral("unpaired"))));
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    const QString command = message.value(QStringLiteral("command")).toString();
    const RemoteCommands::Result result = m_commands.run(command, message.value(QStringLiteral("value")));
    // Only a failure is answered; a command that worked gets no reply of its own.
    if (!result.ok)
        socket->sendTextMessage(encode(
            {{QStringLiteral("type"), QStringLiteral("result")}, {QStringLiteral("ok"), false}, {QStringLiteral("error"), result.error}}));
}

void PhoneRemoteServer::handlePairing(QWebSocket *socket, Phone &phone, const QJsonObject &message)
{
    // With both keys in one message, "hello" wins and the code is not tried.
    if (message.contains(QStringLiteral("hello"))) {
        if (m_devices.knows(message.value(QStringLiteral("hello")).toString().toLatin1()))
            admit(socket, phone);
        else
            socket->sendTextMessage(encode(refusal(QStringLiteral("unpaired"))));
        return;
    }
    // The guard may draw a new code during the attempt, whatever the verdict. Comparing before and
    // after tells the screen in each case.
    const QString codeBefore = m_guard.code();
    const PairingGuard::Outcome outcome = m_guard.attempt(message.value(QStringLiteral("pair")).toString());
    if (m_guard.code() != codeBefore)
        emit pairingCodeChanged();
    switch (outcome.verdict) {
    case PairingGuard::Verdict::Locked: {
        qCWarning(lcRemote).noquote() << "📱 [Remote] Pairing locked for" << outcome.retryAfter.count() << "s after wrong codes";
        QJsonObject refused = refusal(QStringLiteral("locked"));
        refused.insert(QStringLiteral("retryAfter"), qint64(outcome.retryAfter.count()));
        socket->sendTextMessage(encode(refused));
        return;
    }
    case PairingGuard::Verdict::Wrong:
        socket->sendTextMessage(encode(refusal(QStringLiteral("wrong-code"))));
        return;
    case PairingGuard::Verdict::Accepted:
        break;
    }
    const QByteArray token = m_devices.pair(message.value(QStringLiteral("name")).toString());
    // The phone stays unpaired and its connection open, so it can try again until the window ends.
    if (token.isEmpty()) {
        qCWarning(lcRemote).noquote() << "📱 [Remote] A phone could not be paired: the paired devices' record cannot be written";
        socket->sendTextMessage(encode(refusal(QStringLiteral("unavailable"))));
        return;
    }
    // The log gets the token's length, not the token.
    qCInfo(lcRemote).noquote() << "📱 [Remote] A phone paired (token length" << token.size() << ")";
    // This is the only time the token is sent: the record keeps just its digest. It goes out
    // before admit, so the phone has it ahead of the first state and script.
    socket->sendTextMessage(
        encode({{QStringLiteral("type"), QStringLiteral("paired")}, {QStringLiteral("token"), QString::fromLatin1(token)}}));
    emit pairedChanged();
    admit(socket, phone);
}

void PhoneRemoteServer::admit(QWebSocket *socket, Phone &phone)
{
    phone.paired = true;
    // Otherwise the deadline would close a phone that has paired.
    phone.pairingDeadline->stop();
    emit connectionsChanged();
    sendState(socket);
    sendScript(socket);
}

void PhoneRemoteServer::sendState(QWebSocket *socket)
{
    socket->sendTextMessage(encode({{QStringLiteral("type"), QStringLiteral("state")}, {QStringLiteral("state"), m_commands.state()}}));
}

void PhoneRemoteServer::sendScript(QWebSocket *socket)
{
    // The blocks are fetched once and shared by the phones until scriptChanged clears them.
    if (m_showsScript && !m_scriptBlocks)
        m_scriptBlocks = m_commands.scriptForReader();
    // Null tells the phone that the script is hidden, which an empty script would not. The
    // optional is read only when the script is shown, and the lines above have filled it by then.
    const QJsonValue blocks = m_showsScript ? QJsonValue(*m_scriptBlocks) : QJsonValue(QJsonValue::Null);
    socket->sendTextMessage(encode({{QStringLiteral("type"), QStringLiteral("script")}, {QStringLiteral("blocks"), blocks}}));
}

// A list of its own, so callers can send and close while m_phones changes under them. A socket
// deleted meanwhile reads as null, hence the test in each loop.
QList<QPointer<QWebSocket>> PhoneRemoteServer::pairedPhones() const
{
    QList<QPointer<QWebSocket>> sockets;
    for (const auto &[socket, phone] : m_phones) {
        if (phone.paired)
            sockets.append(socket);
    }
    return sockets;
}

void PhoneRemoteServer::broadcastState()
{
    // The state is read at sending time, so it includes changes made since the timer started.
    for (const QPointer<QWebSocket> &socket : pairedPhones()) {
        if (socket)
            sendState(socket);
    }
}

void PhoneRemoteServer::broadcastScript()
{
    for (const QPointer<QWebSocket> &socket : pairedPhones()) {
        if (socket)
            sendScript(socket);
    }
}

bool PhoneRemoteServer::forgetPairedDevices()
{
    // The record comes first: if it cannot be emptied, the phones stay connected and the caller
    // gets false.
    if (!m_devices.forgetAll()) {
        qCWarning(lcRemote).noquote() << "📱 [Remote] The paired devices' record could not be emptied";
        return false;
    }
    // Closing a socket takes it out of the phones at once: the list is taken first.
    for (const QPointer<QWebSocket> &socket : pairedPhones()) {
        if (!socket)
            continue;
        // Sent before the close, so the phone learns that its token no longer counts. Phones still
        // waiting to pair are not in this list and stay connected.
        socket->sendTextMessage(encode(refusal(QStringLiteral("unpaired"))));
        socket->close(QWebSocketProtocol::CloseCodeNormal);
    }
    qCInfo(lcRemote).noquote() << "📱 [Remote] Paired devices forgotten";
    emit pairedChanged();
    return true;
}

} // namespace vellumora::ui
