/*
 * Accepts connections on a loopback port, gathers each one's bytes until a whole request is there,
 * records it, and writes back the answer a test has set. The constructor picks a plain or a TLS
 * listener and hands every new socket to serve(), which keeps the bytes so far on the socket
 * itself. All of it runs from signals, so nothing is accepted or answered unless the owning
 * thread's event loop turns.
 */
#include "fakes/scripted_http_server.h"

#include <QSslServer>
#include <QTcpSocket>

namespace vellumora::testing {
namespace {
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The request once all of it has arrived, or false while more is to come.
bool parse(const QByteArray &buffer, RecordedRequest &request)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2)
        return false;
    request.method = requestLine[0];
    request.target = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        // A repeated header reads as one list, as HTTP defines it, so a duplicate shows.
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.insert(name, request.headers.contains(name) ? request.headers.value(name) + ", " + value : value);
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // With the blank line found at 40 and a Content-Length of 5, the request is whole at 40 + 4 +
    // 5 = 49 bytes. Without that header the length is 0 and the headers alone complete it.
    if (buffer.size() < end + 4 + length)
        return false;
    request.body = buffer.mid(end + 4, length);
    return true;
}
} // namespace

ScriptedHttpServer::ScriptedHttpServer(const std::optional<QSslConfiguration> &tls) : m_tls(tls.has_value())
{
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(*tls);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // No port is given, so the system picks a free one, which baseUrl() reads back.
    m_server->listen(QHostAddress::LocalHost);
    // A TLS connection is pending only once its handshake is done.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

QString ScriptedHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(m_server->serverPort());
}

QString ScriptedHttpServer::deadBaseUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    // Closing gives the port up again, while its number stays in use for the address.
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void ScriptedHttpServer::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        // A request may come in several reads, so each read is added to the earlier ones and the
        // whole is parsed afresh.
        const QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        RecordedRequest request;
        if (!parse(buffer, request))
            return;
        // Recorded before the hang check, so a test also sees a request that gets no answer.
        m_requests.append(request);
        // A responder, once set, wins over the fixed answer.
        const ScriptedAnswer answer = m_responder ? m_responder(request) : m_answer;
        if (answer.hang)
            return;
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n");
        socket->write("Content-Type: " + answer.contentType + "\r\n");
        for (const auto &[name, value] : answer.headers)
            socket->write(name + ": " + value + "\r\n");
        socket->write("Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n");
        socket->write("Connection: close\r\n\r\n");
        socket->write(answer.body);
        // Closes only after the written bytes have gone out.
        socket->disconnectFromHost();
    });
}

} // namespace vellumora::testing
