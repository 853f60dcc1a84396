#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace vellumora::http {
class HttpServer;
}

namespace vellumora::host {

class CommandBridge;

// The loopback server that receives the browser at the end of a sign-in and hands code and
// state to the UI layer as "oauth-callback". Started on demand; serves until the program
// ends. Unlike a start that returns before binding, a failed bind is reported to the caller
// and leaves the server unstarted, so a later start tries again.
class OAuthCallbackServer
{
public:
    static constexpr std::uint16_t kPort = 8080;

    explicit OAuthCallbackServer(CommandBridge &bridge, std::uint16_t port = kPort);
    ~OAuthCallbackServer();
    OAuthCallbackServer(const OAuthCallbackServer &) = delete;
    OAuthCallbackServer &operator=(const OAuthCallbackServer &) = delete;

    // Empty when the server is listening (now or already), otherwise why it is not.
    QString start();

private:
    CommandBridge &m_bridge;
    std::uint16_t m_port;
    std::mutex m_slot;
    std::unique_ptr<http::HttpServer> m_server;
};

// start_oauth_callback_server, which the sign-in runs before it opens the browser.
void registerOAuthCallbackCommands(CommandBridge &bridge, OAuthCallbackServer &server);

} // namespace vellumora::host
