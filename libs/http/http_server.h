#pragma once

#include "http/http_exchange.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vellumora::http {

struct ServerLimits
{
    // At the cap, a new connection takes the place of the one that has waited longest for a
    // request without sending one (a slow or idle client); only when every connection is
    // being answered is the new one closed.
    std::size_t maxConnections = 256;
    // Connections from one address at once (0: no limit of its own); at it, only a silent
    // connection of the same address gives way.
    std::size_t maxConnectionsPerAddress = 0;
    std::uint32_t maxHeaderBytes = 8 * 1024;
    std::uint64_t maxBodyBytes = 64 * 1024;
    // For the TLS handshake and the request head together; the body then has readTimeout.
    std::chrono::seconds headerTimeout{5};
    std::chrono::seconds readTimeout{15};
    int workerThreads = 4;
};

// The server's certificate chain and key, and the authority whose client certificates it
// asks for (empty: none asked for).
struct TlsIdentity
{
    std::string certificateChainPem;
    std::string privateKeyPem;
    std::string clientAuthorityPem;
};

// HTTP/1.1 with keep-alive over TLS (or plain, for local fakes), on Boost.Beast. Connections
// are served on one I/O thread; handlers run on a worker pool, so one that waits on a
// provider never holds up another connection. Every limit is enforced before a handler runs.
class HttpServer
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest &, const PeerCertificate &)>;
    // Called once per answered request, on a worker thread.
    using RequestLog = std::function<void(const HttpRequest &, const HttpResponse &, double milliseconds)>;
    // Called when a connection ends on an error other than the client closing it or going
    // idle (a malformed request, a reset), with the error's description.
    using ConnectionErrorLog = std::function<void(const std::string &error)>;

    HttpServer(Handler handler, ServerLimits limits, std::optional<TlsIdentity> tls, RequestLog log = {},
               ConnectionErrorLog connectionErrors = {});
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds and serves on the server's own threads. Empty on success, otherwise why not.
    std::string start(const std::string &address, std::uint16_t port);
    std::uint16_t port() const;
    // Frees the port at once; connections already open are still answered until stop().
    void stopListening();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vellumora::http
