#include "oauth/oauth_callback_server.h"

#include "bridge/command_bridge.h"
#include "bridge/host_log.h"
#include "oauth/oauth_callback_handler.h"
#include "http/http_server.h"

#include <QJsonObject>

namespace vellumora::host {
namespace {
QString address(std::uint16_t port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

CallbackReply pageReply(const CallbackPageTexts &texts)
{
    return {400, QByteArrayLiteral("text/html"), oauthOutcomePage(texts)};
}

CallbackPageTexts pageTexts(const QJsonObject &json)
{
    const auto text = [&json](const char *key) { return json.value(QLatin1String(key)).toString(); };
    return {text("language"), text("title"), text("heading"), text("message"), text("instruction")};
}

std::optional<SignInEnd> signInEnd(const QString &name)
{
    if (name == QLatin1String("succeeded"))
        return SignInEnd::Succeeded;
    if (name == QLatin1String("failed"))
        return SignInEnd::Failed;
    if (name == QLatin1String("cancelled"))
        return SignInEnd::Cancelled;
    return std::nullopt;
}
} // namespace

OAuthCallbackServer::OAuthCallbackServer(CommandBridge &bridge, std::uint16_t fixedPort, CallbackTiming timing)
      : m_bridge(bridge), m_fixedPort(fixedPort), m_timing(timing), m_graceWatch([this] { watchCancelledGrace(); })
{}

OAuthCallbackServer::~OAuthCallbackServer()
{
    {
        const std::lock_guard lock(m_slot);
        m_closing = true;
    }
    m_changed.notify_all();
    m_graceWatch.join();
    // Unlocked: the browsers still waiting wake, see the end and let their workers go.
    m_server.reset();
    m_released.reset();
}

std::variant<std::uint16_t, QString> OAuthCallbackServer::start(bool anyPort, Pages pages)
{
    std::unique_ptr<http::HttpServer> finished;
    {
        const std::lock_guard lock(m_slot);
        finished = std::move(m_released);
    }
    finished.reset();
    // Held while binding: two starts at once make one server, not one that fails to bind.
    const std::lock_guard lock(m_slot);
    ++m_signIn;
    m_end.reset();
    m_reason.clear();
    m_cancelledUntil.reset();
    m_pages = std::move(pages);
    m_changed.notify_all();
    if (m_server && (anyPort || m_fixedPort == 0 || m_port == m_fixedPort)) {
        logLine("⚡ OAuth server already running");
        return m_port;
    }
    releaseLocked();
    const std::uint16_t wanted = anyPort ? 0 : m_fixedPort;
    logLine(QStringLiteral("🔗 Attempting to bind to %1").arg(address(wanted)).toStdString());
    http::ServerLimits limits;
    limits.maxConnections = 32;
    limits.maxHeaderBytes = 16 * 1024;
    limits.maxBodyBytes = 16 * 1024;
    limits.readTimeout = std::chrono::seconds(30);
    // A browser's request waits on a worker for the end of its sign-in; the others still answer.
    limits.workerThreads = 4;
    auto server = std::make_unique<http::HttpServer>(
        [this](const http::HttpRequest &request, const http::PeerCertificate &) { return answer(request.target); }, limits, std::nullopt,
        http::HttpServer::RequestLog{}, [](const std::string &error) { logErrorLine("Error serving connection: " + error); });
    if (const std::string problem = server->start("127.0.0.1", wanted); !problem.empty()) {
        const QString text = wanted == 0 ? QStringLiteral("The OAuth callback server ") + QString::fromStdString(problem)
                                         : QStringLiteral("Port %1 is in use by another program: the OAuth callback server %2")
                                               .arg(wanted)
                                               .arg(QString::fromStdString(problem));
        logErrorLine(text.toStdString());
        return text;
    }
    m_port = server->port();
    logLine(QStringLiteral("🎯 OAuth server listening on %1").arg(address(m_port)).toStdString());
    m_server = std::move(server);
    return m_port;
}

void OAuthCallbackServer::finish(SignInEnd end, const QString &reason)
{
    const std::lock_guard lock(m_slot);
    if (!m_server)
        return;
    m_end = end;
    m_reason = reason;
    if (end == SignInEnd::Cancelled)
        m_cancelledUntil = std::chrono::steady_clock::now() + m_timing.cancelledGrace;
    else if (m_waitingBrowsers == 0)
        releaseLocked();
    m_changed.notify_all();
}

std::uint16_t OAuthCallbackServer::port() const
{
    const std::lock_guard lock(m_slot);
    return m_port;
}

http::HttpResponse OAuthCallbackServer::answer(const std::string &target)
{
    const auto print = [](const QString &line) { logLine(line.toStdString()); };
    const auto toResponse = [](const CallbackReply &reply) {
        return http::HttpResponse{reply.status, reply.contentType.toStdString(), reply.body.toStdString(), {}};
    };
    if (isCallbackTarget(target)) {
        std::unique_lock lock(m_slot);
        // The program no longer waits for this browser: nothing is handed on.
        if (m_end == SignInEnd::Cancelled) {
            print(QStringLiteral("🚫 OAuth callback for a sign-in that was cancelled"));
            return toResponse(pageReply(pageFor(SignInEnd::Cancelled)));
        }
    }
    const auto deliver = [this](const QString &event, const QJsonObject &payload) { return m_bridge.emitEvent(event, payload); };
    return toResponse(handleOAuthCallback(target, deliver, print, [this] {
        std::unique_lock lock(m_slot);
        const std::uint64_t signIn = m_signIn;
        ++m_waitingBrowsers;
        const bool ended
            = m_changed.wait_for(lock, m_timing.outcomeWait, [this, signIn] { return m_end || m_signIn != signIn || m_closing; });
        --m_waitingBrowsers;
        if (!ended || m_signIn != signIn || !m_end) {
            logLine("⏳ The sign-in did not end in time; the browser is told to look in the program");
            return pageReply(m_pages.unfinished);
        }
        const SignInEnd end = *m_end;
        if (end != SignInEnd::Cancelled && m_waitingBrowsers == 0)
            releaseLocked();
        if (end == SignInEnd::Succeeded)
            return CallbackReply{200, QByteArrayLiteral("text/html"), oauthSuccessPage()};
        return pageReply(pageFor(end));
    }));
}

CallbackPageTexts OAuthCallbackServer::pageFor(SignInEnd end) const
{
    if (end == SignInEnd::Cancelled)
        return m_pages.cancelled;
    CallbackPageTexts failed = m_pages.failed;
    if (!m_reason.isEmpty())
        failed.message = m_reason;
    return failed;
}

void OAuthCallbackServer::releaseLocked()
{
    if (!m_server)
        return;
    m_server->stopListening();
    logLine(QStringLiteral("🔓 OAuth server no longer listening on %1").arg(address(m_port)).toStdString());
    m_released = std::move(m_server);
    m_port = 0;
    m_cancelledUntil.reset();
}

void OAuthCallbackServer::watchCancelledGrace()
{
    std::unique_lock lock(m_slot);
    while (!m_closing) {
        if (!m_cancelledUntil) {
            m_changed.wait(lock);
            continue;
        }
        const auto until = *m_cancelledUntil;
        if (m_changed.wait_until(lock, until) == std::cv_status::timeout && m_cancelledUntil == until)
            releaseLocked();
    }
}

void registerOAuthCallbackCommands(CommandBridge &bridge, OAuthCallbackServer &server)
{
    bridge.registerCommand(QStringLiteral("start_oauth_callback_server"), {}, CommandThread::Runtime,
                           [&server](const QJsonObject &arguments) {
                               const bool anyPort = arguments.value(QLatin1String("anyPort")).toBool();
                               logLine(anyPort ? "🚀 Starting OAuth callback server on a free loopback port..."
                                               : "🚀 Starting OAuth callback server on localhost:8080...");
                               const QJsonObject pages = arguments.value(QLatin1String("pages")).toObject();
                               const auto started = server.start(anyPort, {pageTexts(pages.value(QLatin1String("failed")).toObject()),
                                                                           pageTexts(pages.value(QLatin1String("cancelled")).toObject()),
                                                                           pageTexts(pages.value(QLatin1String("unfinished")).toObject())});
                               if (const auto *problem = std::get_if<QString>(&started))
                                   return CommandOutcome::failure(*problem);
                               logLine("✅ OAuth callback server started successfully");
                               return CommandOutcome::success(QJsonObject{{"port", int(std::get<std::uint16_t>(started))}});
                           });
    bridge.registerCommand(QStringLiteral("finish_oauth_callback"), {{QStringLiteral("outcome"), QJsonValue::String}},
                           CommandThread::Runtime, [&server](const QJsonObject &arguments) {
                               const std::optional<SignInEnd> end = signInEnd(arguments.value(QLatin1String("outcome")).toString());
                               if (!end)
                                   return CommandOutcome::failure(QStringLiteral("Unknown sign-in outcome: ")
                                                                  + arguments.value(QLatin1String("outcome")).toString());
                               server.finish(*end, arguments.value(QLatin1String("reason")).toString());
                               return CommandOutcome::success();
                           });
}

} // namespace vellumora::host
