#pragma once

#include "oauth/oauth_callback_pages.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace vellumora::http {
class HttpServer;
struct HttpResponse;
} // namespace vellumora::http

namespace vellumora::host {

class CommandBridge;

// How a sign-in ended, as the UI layer reports it.
enum class SignInEnd { Succeeded, Failed, Cancelled };

struct CallbackTiming
{
    // How long a browser waits for the end of the sign-in before it is told to look in
    // the program instead.
    std::chrono::milliseconds outcomeWait{std::chrono::seconds(60)};
    // How long after a cancel a returning browser still hears that it was cancelled.
    std::chrono::milliseconds cancelledGrace{std::chrono::minutes(2)};
};

// The loopback server that receives the browser at the end of a sign-in and hands code and
// state to the UI layer as "oauth-callback". It listens only while a sign-in waits: the
// browser's request is answered once the UI layer says how the sign-in ended (or after a time
// limit), and the port is then free again. A cancelled sign-in's browser tab is still told so
// for a while, then the port goes too.
class OAuthCallbackServer
{
public:
    static constexpr std::uint16_t kPort = 8080;

    // The pages of a sign-in that did not succeed; the failed page's message is the reason.
    struct Pages
    {
        CallbackPageTexts failed;
        CallbackPageTexts cancelled;
        CallbackPageTexts unfinished;
    };

    // fixedPort is the port of the providers' registered return address (0 in tests: any).
    explicit OAuthCallbackServer(CommandBridge &bridge, std::uint16_t fixedPort = kPort, CallbackTiming timing = {});
    ~OAuthCallbackServer();
    OAuthCallbackServer(const OAuthCallbackServer &) = delete;
    OAuthCallbackServer &operator=(const OAuthCallbackServer &) = delete;

    // Begins waiting for a sign-in's browser: on the fixed port, or on any free one when
    // anyPort (a provider that accepts every loopback port). The port listened on, or why
    // none: a taken fixed port is named.
    std::variant<std::uint16_t, QString> start(bool anyPort = false, Pages pages = {});
    // The sign-in ended: the browser waiting (or still to come, after a cancel) is told how.
    void finish(SignInEnd end, const QString &reason = {});
    // The port listened on; 0 when none.
    std::uint16_t port() const;

private:
    http::HttpResponse answer(const std::string &target);
    CallbackPageTexts pageFor(SignInEnd end) const;
    // With the slot held.
    void releaseLocked();
    void watchCancelledGrace();

    CommandBridge &m_bridge;
    std::uint16_t m_fixedPort;
    CallbackTiming m_timing;
    mutable std::mutex m_slot;
    std::condition_variable m_changed;
    std::unique_ptr<http::HttpServer> m_server;
    // Released servers still finish answering; they go when the next one starts.
    std::unique_ptr<http::HttpServer> m_released;
    std::uint16_t m_port = 0;
    Pages m_pages;
    std::uint64_t m_signIn = 0; // counts starts, so a late end or timer finds a newer sign-in
    std::optional<SignInEnd> m_end;
    QString m_reason;
    int m_waitingBrowsers = 0;
    std::optional<std::chrono::steady_clock::time_point> m_cancelledUntil;
    bool m_closing = false;
    std::thread m_graceWatch;
};

// start_oauth_callback_server and finish_oauth_callback, which the sign-in runs before it
// opens the browser and when it ends.
void registerOAuthCallbackCommands(CommandBridge &bridge, OAuthCallbackServer &server);

} // namespace vellumora::host
