#pragma once

#include "remote/rate_limiter.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

namespace vellumora::http {
class HttpServer;
struct HttpRequest;
struct HttpResponse;
} // namespace vellumora::http

namespace vellumora::ui {

class LocalControlSocket;
class RemoteCommands;

// The control interface for automation on this computer: HTTP and JSON on 127.0.0.1 only,
// each request carrying the token kept in a file only the user can read. Off until started.
//   GET  /v1/state                         → the state
//   POST /v1/command {"command", "value"}  → runs it, answers {"ok", "error"?, "state"}
class LocalControlServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString address READ address NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString socketAddress READ socketAddress NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString tokenFile READ tokenFile CONSTANT FINAL)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged FINAL)
public:
    static constexpr std::uint64_t kMaxBodyBytes = 4 * 1024;
    // Requests per second over a short while, and the burst allowed above it: the owner's
    // (with the token) and, apart, everyone else's, so a flood cannot shut the owner out.
    static constexpr double kRequestsPerSecond = 20;
    static constexpr double kBurst = 40;
    // How long a request waits for the window to run it before answering 503.
    static constexpr std::chrono::milliseconds kAnswerWait{2000};

    LocalControlServer(RemoteCommands &commands, QString tokenFile, QObject *parent = nullptr);
    ~LocalControlServer() override;

    // Listens on 127.0.0.1, HTTP on one port and the WebSocket on the other (0: any free
    // one); the token is made at the first start. False with error() set when it cannot (a
    // port taken, the token file not private).
    bool start(quint16 port, quint16 socketPort = 0);
    void stop();
    bool isRunning() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString address() const;
    QString socketAddress() const;
    QString tokenFile() const { return m_tokenFile; }
    QString error() const { return m_error; }

signals:
    void statusChanged();

private:
    http::HttpResponse handle(const http::HttpRequest &request);
    bool authorized(const http::HttpRequest &request) const;
    bool withinRate(RateLimiter &rate);
    // Runs on the window's thread and waits for the answer; empty when it did not come in time.
    std::optional<QJsonObject> onWindowThread(std::function<QJsonObject()> work);
    bool loadOrMakeToken();
    void fail(const QString &error);

    RemoteCommands &m_commands;
    QString m_tokenFile;
    std::string m_token;
    std::unique_ptr<http::HttpServer> m_server;
    std::unique_ptr<LocalControlSocket> m_socket;
    quint16 m_port = 0;
    QString m_error;
    std::mutex m_rateMutex;
    RateLimiter m_ownerRate{kRequestsPerSecond, kBurst};
    RateLimiter m_strangerRate{kRequestsPerSecond, kBurst};
};

} // namespace vellumora::ui
