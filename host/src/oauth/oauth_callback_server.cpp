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
} // namespace

OAuthCallbackServer::OAuthCallbackServer(CommandBridge &bridge, std::uint16_t port) : m_bridge(bridge), m_port(port) {}

OAuthCallbackServer::~OAuthCallbackServer() = default;

QString OAuthCallbackServer::start()
{
    // Held while binding: two starts at once make one server, not one that fails to bind.
    const std::lock_guard lock(m_slot);
    if (m_server) {
        logLine("⚡ OAuth server already running");
        return {};
    }
    logLine(QStringLiteral("🔗 Attempting to bind to %1").arg(address(m_port)).toStdString());
    http::ServerLimits limits;
    limits.maxConnections = 32;
    limits.maxHeaderBytes = 16 * 1024;
    limits.maxBodyBytes = 16 * 1024;
    limits.readTimeout = std::chrono::seconds(30);
    limits.workerThreads = 2;
    auto server = std::make_unique<http::HttpServer>(
        [this](const http::HttpRequest &request, const http::PeerCertificate &) {
            const CallbackReply reply = handleOAuthCallback(
                request.target, [this](const QString &event, const QJsonObject &payload) { return m_bridge.emitEvent(event, payload); },
                [](const QString &line) { logLine(line.toStdString()); });
            return http::HttpResponse{reply.status, reply.contentType.toStdString(), reply.body.toStdString(), {}};
        },
        limits, std::nullopt, http::HttpServer::RequestLog{},
        [](const std::string &error) { logErrorLine("Error serving connection: " + error); });
    if (const std::string problem = server->start("127.0.0.1", m_port); !problem.empty()) {
        const QString text = QStringLiteral("The OAuth callback server ") + QString::fromStdString(problem);
        logErrorLine(text.toStdString());
        return text;
    }
    logLine(QStringLiteral("🎯 OAuth server listening on %1").arg(address(m_port)).toStdString());
    m_server = std::move(server);
    return {};
}

void registerOAuthCallbackCommands(CommandBridge &bridge, OAuthCallbackServer &server)
{
    bridge.registerCommand(QStringLiteral("start_oauth_callback_server"), {}, CommandThread::Runtime, [&server](const QJsonObject &) {
        logLine("🚀 Starting OAuth callback server on localhost:8080...");
        if (const QString problem = server.start(); !problem.isEmpty())
            return CommandOutcome::failure(problem);
        logLine("✅ OAuth callback server started successfully");
        return CommandOutcome::success();
    });
}

} // namespace vellumora::host
