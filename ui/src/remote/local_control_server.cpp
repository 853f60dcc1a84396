/*
 * Answers the HTTP side of the control interface and starts and stops the WebSocket side with it.
 * start() reads or makes the token, opens the HTTP port, then gives the same token to the socket.
 * Each request goes through handle(), which checks sender, rate, path and body on a server worker
 * thread. Accepted work is then queued to this object's thread, where the commands run, while the
 * worker waits for the reply.
 */
#include "remote/local_control_server.h"
#include "core/log_categories.h"

#include "http/http_server.h"
#include "storage/private_files.h"
#include "remote/local_control_socket.h"
#include "remote/remote_commands.h"
#include "remote/remote_secrets.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>

#include <future>

namespace vellumora::ui {
namespace {
constexpr int kTokenBytes = 32;

http::HttpResponse json(int status, const QJsonObject &body)
{
    http::HttpResponse response;
    response.status = status;
    response.body = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
    return response;
}

http::HttpResponse failure(int status, const QString &error)
{
    return json(status, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
}
} // namespace

LocalControlServer::LocalControlServer(RemoteCommands &commands, QString tokenFile, QObject *parent)
      : QObject(parent), m_commands(commands), m_tokenFile(std::move(tokenFile)), m_socket(std::make_unique<LocalControlSocket>(commands))
{}

LocalControlServer::~LocalControlServer()
{
    stop();
}

QString LocalControlServer::address() const
{
    return m_port ? QStringLiteral("http://127.0.0.1:%1").arg(m_port) : QString();
}

QString LocalControlServer::socketAddress() const
{
    return m_socket->address();
}

void LocalControlServer::fail(const QString &error)
{
    m_error = error;
    qCWarning(lcRemote).noquote() << "🎛️ [Control] Not listening:" << error;
    emit statusChanged();
}

// Keeps the stored token when it has at least 43 characters and the file can be made private, so
// clients keep working across restarts. Otherwise a new one overwrites the file.
bool LocalControlServer::loadOrMakeToken()
{
    QFile file(m_tokenFile);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray stored = file.read(256).trimmed();
        if (stored.size() >= 43 && makePrivateFile(m_tokenFile)) {
            m_token = stored.toStdString();
            return true;
        }
        file.close();
    }
    const QByteArray token = randomToken(kTokenBytes);
    // makePrivateFile() comes before the write, so the token goes into a file already restricted.
    // A short write counts as failure, and m_token then keeps its earlier value.
    if (!makePrivateFile(m_tokenFile) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(token + '\n') != token.size() + 1)
        return false;
    m_token = token.toStdString();
    return true;
}

bool LocalControlServer::start(quint16 port, quint16 socketPort)
{
    if (m_server)
        return true;
    if (!loadOrMakeToken()) {
        fail(QStringLiteral("the token file %1 cannot be written for you alone").arg(m_tokenFile));
        return false;
    }
    http::ServerLimits limits;
    limits.maxConnections = 16;
    limits.maxHeaderBytes = 4 * 1024;
    limits.maxBodyBytes = kMaxBodyBytes;
    limits.readTimeout = std::chrono::seconds(10);
    limits.workerThreads = 2;
    auto server = std::make_unique<http::HttpServer>(
        [this](const http::HttpRequest &request, const http::PeerCertificate &) { return handle(request); }, limits, std::nullopt);
    const std::string problem = server->start("127.0.0.1", port);
    if (!problem.empty()) {
        fail(QString::fromStdString(problem));
        return false;
    }
    const QString socketProblem = m_socket->start(socketPort, m_token);
    if (!socketProblem.isEmpty()) {
        // The HTTP port is already open here and must not stay open alone.
        server->stop();
        fail(socketProblem);
        return false;
    }
    // Set only once both listeners are up, since a non-null m_server is what start() and stop()
    // take as running.
    m_server = std::move(server);
    // Asked back from the server, because port 0 lets it pick a free one.
    m_port = m_server->port();
    m_error.clear();
    qCInfo(lcRemote).noquote() << "🎛️ [Control] Listening on" << address() << "and" << socketAddress() << "(token length"
                               << m_token.size() << ")";
    emit statusChanged();
    return true;
}

void LocalControlServer::stop()
{
    if (!m_server)
        return;
    m_server->stop();
    m_server.reset();
    m_socket->stop();
    m_port = 0;
    emit statusChanged();
}

// The header must be longer than the 7 characters of "Bearer ", so one with nothing after the
// scheme is refused before the secrets are compared.
bool LocalControlServer::authorized(const http::HttpRequest &request) const
{
    static const std::string scheme = "Bearer ";
    const std::string header = request.header("authorization");
    return header.size() > scheme.size() && header.compare(0, scheme.size(), scheme) == 0
           && sameSecret(header.substr(scheme.size()), m_token);
}

// Both limiters share one mutex because two worker threads may handle requests at once.
bool LocalControlServer::withinRate(RateLimiter &rate)
{
    std::lock_guard lock(m_rateMutex);
    return rate.allow();
}

// Must not be called on this object's own thread: the queued work could not run while the caller
// blocks, and the wait would time out. The promise is shared because work that comes late still
// runs after a timeout and sets its value with nobody waiting.
std::optional<QJsonObject> LocalControlServer::onWindowThread(std::function<QJsonObject()> work)
{
    auto answer = std::make_shared<std::promise<QJsonObject>>();
    std::future<QJsonObject> future = answer->get_future();
    QMetaObject::invokeMethod(
        this, [answer, work = std::move(work)] { answer->set_value(work()); }, Qt::QueuedConnection);
    if (future.wait_for(kAnswerWait) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

http::HttpResponse LocalControlServer::handle(const http::HttpRequest &request)
{
    // A browser names the page a request comes from: no page may drive the prompter, even
    // one that could guess the token.
    const bool fromAPage = !request.header("origin").empty();
    // Refusals draw on the stranger limiter first, so a sender past it gets 429 instead of 403 or
    // 401.
    if (fromAPage || !authorized(request)) {
        if (!withinRate(m_strangerRate))
            return failure(429, QStringLiteral("Too many requests"));
        if (fromAPage)
            return failure(403, QStringLiteral("Browser pages may not use this interface"));
        http::HttpResponse refused = failure(401, QStringLiteral("Unauthorized"));
        refused.headers.emplace_back("WWW-Authenticate", "Bearer");
        return refused;
    }
    if (!withinRate(m_ownerRate))
        return failure(429, QStringLiteral("Too many requests"));
    const bool isState = request.target == "/v1/state";
    const bool isCommand = request.target == "/v1/command";
    if (!isState && !isCommand)
        return failure(404, QStringLiteral("Not found"));
    if (isState && request.method != "GET")
        return failure(405, QStringLiteral("Use GET"));
    if (isCommand && request.method != "POST")
        return failure(405, QStringLiteral("Use POST"));

    // Stays empty for a state request. The type check below matches only the start of the header,
    // so "application/json; charset=utf-8" passes.
    QJsonObject command;
    // A form or text body is what a page can send without asking first; a command is JSON.
    if (isCommand && request.header("content-type").rfind("application/json", 0) != 0)
        return failure(415, QStringLiteral("Send the command as application/json"));
    if (isCommand) {
        QJsonParseError parsed{};
        // object() is empty for valid JSON such as [1], so the test for "command" catches what the
        // parse error does not.
        command = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &parsed).object();
        if (parsed.error != QJsonParseError::NoError || !command.value(QStringLiteral("command")).isString())
            return failure(400, QStringLiteral("The body must be a JSON object with a \"command\""));
    }
    // The command is captured by value because this lambda may run after handle() has returned
    // with 503.
    const std::optional<QJsonObject> answer = onWindowThread([this, isCommand, command] {
        QJsonObject reply{{QStringLiteral("ok"), true}};
        if (isCommand) {
            const RemoteCommands::Result result
                = m_commands.run(command.value(QStringLiteral("command")).toString(), command.value(QStringLiteral("value")));
            reply.insert(QStringLiteral("ok"), result.ok);
            if (!result.ok)
                reply.insert(QStringLiteral("error"), result.error);
        }
        // Read after the command has run, so the reply shows its effect.
        reply.insert(QStringLiteral("state"), m_commands.state());
        return reply;
    });
    if (!answer)
        return failure(503, QStringLiteral("The window did not answer in time"));
    // A command that failed gives 400 but still carries the state; a state request has "ok" true
    // and gives 200.
    return json(answer->value(QStringLiteral("ok")).toBool() ? 200 : 400, *answer);
}

} // namespace vellumora::ui
