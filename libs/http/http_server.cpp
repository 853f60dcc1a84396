/*
 * Accepts TCP connections on one I/O thread, runs each as a coroutine and has its requests
 * answered by handlers on a worker pool. The accept loop applies the connection caps and starts a
 * session, which settles on plain HTTP/1.1, plain HTTP/2 or TLS and passes its stream to the
 * matching serving loop. That loop reads a request under a deadline, awaits the handler on the
 * pool and writes the answer back on the I/O thread. The waiting line and the per-address counts
 * need no lock, as only the I/O thread touches them while the server runs.
 */
#include <utility> // Boost 1.74's Asio needs it first under C++20

#include "http/http_server.h"

#include "http/http2_session.h"
#include "pki/certificates.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <type_traits>
#include <atomic>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <thread>

namespace vellumora::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using asio::awaitable;
using asio::use_awaitable;
using tcp = asio::ip::tcp;

namespace {
PeerCertificate peerOf(SSL *ssl)
{
    PeerCertificate peer;
    X509 *certificate = SSL_get1_peer_certificate(ssl);
    // Tested before the verdict is read, because OpenSSL reports X509_V_OK also when the client
    // sent no certificate; such a peer must stay unverified.
    if (!certificate)
        return peer;
    peer.presented = true;
    const long verdict = SSL_get_verify_result(ssl);
    peer.verified = verdict == X509_V_OK;
    if (!peer.verified)
        peer.problem = X509_verify_cert_error_string(verdict);
    peer.serialHex = pki::serialHexOf(certificate);
    // The get1 call above took a reference of its own, which has to be given back here.
    X509_free(certificate);
    return peer;
}

// Field names are lowered because HttpRequest::header() looks them up that way. Fields that share
// a name end as one entry holding the last value: "X-A: 1" and "x-a: 2" give "x-a" with "2".
HttpRequest toRequest(const bhttp::request<bhttp::string_body> &message)
{
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto &field : message) {
        std::string name(field.name_string());
        // The cast matters: std::tolower is undefined for a negative char, which a byte above 127
        // can be.
        for (char &c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        request.headers[name] = std::string(field.value());
    }
    request.body = message.body();
    return request;
}

bhttp::response<bhttp::string_body> toMessage(const HttpResponse &response, unsigned version, bool keepAlive)
{
    bhttp::response<bhttp::string_body> message{static_cast<bhttp::status>(response.status), version};
    if (!response.contentType.empty())
        message.set(bhttp::field::content_type, response.contentType);
    message.set(bhttp::field::cache_control, "no-store");
    // set() replaces, and these come after the defaults, so a handler's own Cache-Control wins
    // over "no-store", and of two entries with the same name the last one is sent.
    for (const auto &[name, value] : response.headers)
        message.set(name, value);
    message.body() = response.body;
    message.keep_alive(keepAlive);
    // Derives Content-Length from the body, so it has to follow the assignment of the body.
    message.prepare_payload();
    return message;
}

HttpResponse textResponse(int status, std::string text)
{
    return HttpResponse{status, "text/plain; charset=utf-8", std::move(text), {}};
}

// A connection's place in the line of those waiting for a request (a handshake, a head, the
// next request of a kept-alive one): held while it waits, left while it is answered. At the
// connection cap the longest waiting gives way. Used on the I/O thread only.
class WaitingPlace
{
public:
    using Line = std::list<WaitingPlace *>;

    WaitingPlace(Line &line, std::string client, std::function<void()> close)
          : m_line(line), m_client(std::move(client)), m_close(std::move(close))
    {
        // Joins the line at construction, so a connection counts as waiting from its handshake or
        // first byte on.
        wait();
    }
    ~WaitingPlace() { answering(); }
    // The line holds the address of this object, so a copy would leave it pointing at the wrong
    // one.
    WaitingPlace(const WaitingPlace &) = delete;
    WaitingPlace &operator=(const WaitingPlace &) = delete;

    // Goes to the back of the line, which keeps the longest waiting at the front. A second call
    // while already waiting does nothing and keeps the place.
    void wait()
    {
        if (!m_waiting)
            m_place = m_line.insert(m_line.end(), this);
        m_waiting = true;
    }
    void answering()
    {
        if (m_waiting)
            m_line.erase(m_place);
        m_waiting = false;
    }
    const std::string &client() const { return m_client; }
    // Closes the connection, which then ends on its own.
    void giveWay()
    {
        // Leaves the line first, so that the accept loop cannot pick the same connection again
        // while its coroutine is still unwinding.
        answering();
        m_close();
    }

private:
    Line &m_line;
    std::string m_client;
    std::function<void()> m_close;
    // Meaningful only while m_waiting is true; a list iterator stays valid when other connections
    // join or leave.
    Line::iterator m_place;
    bool m_waiting = false;
};

// A client still sending a refused body meets a reset if the connection closes under it,
// and most clients then lose the answer: what it sends is read and dropped for a moment
// (at most a bounded amount) so that the answer reaches it.
template<class Stream>
awaitable<void> drainRefusedRequest(Stream &stream)
{
    constexpr std::size_t kMaxDrainedBytes = 16 * 1024 * 1024;
    boost::system::error_code ec;
    // Over plain TCP the answer is followed by the end of the stream at once, so a client
    // that reads to the end need not wait for the drain.
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>)
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Set once for the whole drain, not for each read, so a client that keeps trickling bytes is
    // still cut off after two seconds.
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(2));
    std::array<char, 8192> scratch{};
    for (std::size_t drained = 0; !ec && drained < kMaxDrainedBytes;)
        drained += co_await stream.async_read_some(asio::buffer(scratch), asio::redirect_error(use_awaitable, ec));
}

// Arguments by value: they live in the coroutine's own frame for as long as it runs.
awaitable<HttpResponse> runHandler(HttpServer::Handler handler, HttpRequest request, PeerCertificate peer)
{
    try {
        // Runs on a pool thread. A std::exception turns into a plain 500 whose text does not
        // reveal what was thrown, and the connection carries on as after any other answer.
        co_return handler(request, peer);
    } catch (const std::exception &) {
        co_return textResponse(500, "internal error");
    }
}
} // namespace

struct HttpServer::Impl
{
    // The pool gets at least one thread: a workerThreads of 0 or -3 still gives 1, without which
    // no handler would ever run.
    Impl(Handler handlerIn, ServerLimits limitsIn, std::optional<TlsIdentity> tlsIn, RequestLog logIn, ConnectionErrorLog errorsIn)
          : handler(std::move(handlerIn)), limits(limitsIn), workers(std::size_t(std::max(1, limitsIn.workerThreads))), acceptor(io),
            log(std::move(logIn)), connectionErrors(std::move(errorsIn)), tls(std::move(tlsIn))
    {}

    std::string prepareTls();
    awaitable<void> acceptLoop();
    awaitable<void> session(tcp::socket socket, std::string client);
    template<class Stream>
    awaitable<void> serve(Stream &stream, const PeerCertificate &peer, const std::string &client, beast::flat_buffer &buffer,
                          WaitingPlace &place);
    awaitable<void> serveHttp2(beast::tcp_stream &stream, const std::string &client, beast::flat_buffer &buffer, WaitingPlace &place);

    Handler handler;
    ServerLimits limits;
    // Before the I/O context: the sessions it destroys at the end still count themselves out.
    std::atomic<std::size_t> open{0};
    // I/O thread only.
    WaitingPlace::Line waiting;
    // Declared before the I/O context for the same reason as the count above: a session destroyed
    // with the context still lowers its entry here and takes its place out of the waiting line.
    std::map<std::string, std::size_t> perAddress;
    asio::io_context io;
    asio::thread_pool workers;
    tcp::acceptor acceptor;
    RequestLog log;
    ConnectionErrorLog connectionErrors;
    std::optional<TlsIdentity> tls;
    // Stays empty without a TLS identity, which is how session() tells a plain server from a TLS
    // one.
    std::optional<asio::ssl::context> ssl;
    std::thread ioThread;
    std::uint16_t boundPort = 0;
};

// Returns an empty string on success, also when there is no identity to prepare; otherwise the
// text that start() passes on to its caller.
std::string HttpServer::Impl::prepareTls()
{
    if (!tls)
        return {};
    boost::system::error_code ec;
    ssl.emplace(asio::ssl::context::tls_server);
    ssl->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3
                     | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    ssl->use_certificate_chain(asio::buffer(tls->certificateChainPem), ec);
    if (ec)
        return "the server certificate cannot be used: " + ec.message();
    ssl->use_private_key(asio::buffer(tls->privateKeyPem), asio::ssl::context::pem, ec);
    if (ec)
        return "the server key cannot be used: " + ec.message();
    // Without an authority the verify mode is left alone, so no client certificate is asked for
    // and peerOf() reports none presented.
    if (tls->clientAuthorityPem.empty())
        return {};
    ssl->add_certificate_authority(asio::buffer(tls->clientAuthorityPem), ec);
    if (ec)
        return "the client certificate authority cannot be used: " + ec.message();
    // Adding the authority above only fills the trust store. This second step puts its name into
    // the list sent to clients, from which they can choose a fitting certificate.
    const pki::Certificate authority = pki::readCertificatePem(tls->clientAuthorityPem);
    if (!authority || SSL_CTX_add_client_CA(ssl->native_handle(), authority.get()) != 1)
        return "the client certificate authority cannot be announced";
    // A certificate is asked for, never required: the routes that need one refuse without
    // it, with a reason, and the open routes stay open.
    ssl->set_verify_mode(asio::ssl::verify_peer);
    // Accepting every chain lets the handshake finish even when verification failed. The verdict
    // stays with the connection, where peerOf() reads it, so a handler has to look at `verified`
    // and not just at `presented`.
    ssl->set_verify_callback([](bool, asio::ssl::verify_context &) { return true; });
    return {};
}

awaitable<void> HttpServer::Impl::acceptLoop()
{
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
        // Closing the acceptor, as stopListening() does, aborts the pending accept and so ends
        // this loop.
        if (ec == asio::error::operation_aborted)
            co_return;
        if (ec)
            continue;
        // Fails when the peer is already gone; such connections are then counted together under
        // the empty address.
        const tcp::endpoint remote = socket.remote_endpoint(ec);
        std::string client = ec ? std::string() : remote.address().to_string();
        // One address at its own cap makes room only among its own silent connections.
        if (limits.maxConnectionsPerAddress > 0 && perAddress[client] >= limits.maxConnectionsPerAddress) {
            // The line runs from longest to shortest waiting, so the first match is this address's
            // longest waiting connection. With a cap of 2, one connection waiting and one being
            // answered, a third closes the waiting one; with both being answered, the third is
            // closed instead.
            const auto own
                = std::find_if(waiting.begin(), waiting.end(), [&client](const WaitingPlace *place) { return place->client() == client; });
            if (own == waiting.end()) {
                socket.close(ec);
                continue;
            }
            (*own)->giveWay();
        } else if (open.load() >= limits.maxConnections) {
            // Beyond the cap a connection is closed at once rather than queued without end,
            // unless one that sends nothing can make room for it.
            if (waiting.empty()) {
                socket.close(ec);
                continue;
            }
            waiting.front()->giveWay();
        }
        // Counted before the session is started and before `client` is moved from. The session's
        // Release undoes it, so every start of a session needs exactly one increment here.
        ++perAddress[client];
        asio::co_spawn(io, session(std::move(socket), std::move(client)), asio::detached);
    }
}

awaitable<void> HttpServer::Impl::session(tcp::socket socket, std::string client)
{
    ++open;
    // Lowers both counts on every way out of the coroutine, including its destruction while
    // suspended. It is declared before the stream and the waiting place, so it runs after they are
    // gone.
    struct Release
    {
        std::atomic<std::size_t> &count;
        std::map<std::string, std::size_t> &perAddress;
        const std::string &client;
        ~Release()
        {
            --count;
            // At zero the entry is removed, or the map would keep one for every address that ever
            // connected.
            if (--perAddress[client] == 0)
                perAddress.erase(client);
        }
    } release{open, perAddress, client};
    boost::system::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    // Arguments of the coroutines below are named objects of this frame: GCC 12 mishandles
    // temporaries passed to a coroutine (they were destroyed twice).
    beast::flat_buffer buffer;
    if (!ssl) {
        beast::tcp_stream stream(std::move(socket));
        // Declared after the stream, so it leaves the line before the stream that its close
        // function refers to is destroyed.
        WaitingPlace place(waiting, client, [&stream] { stream.close(); });
        // A client that opens with the HTTP/2 preface speaks HTTP/2 from its first byte.
        OpeningProtocol protocol = OpeningProtocol::Undecided;
        // One deadline for the whole detection, 5 seconds with the default limits: sending the
        // preface byte by byte does not extend it.
        stream.expires_after(std::min(limits.headerTimeout, limits.readTimeout));
        while (protocol == OpeningProtocol::Undecided) {
            const std::size_t read = co_await stream.async_read_some(buffer.prepare(4096), asio::redirect_error(use_awaitable, ec));
            if (ec)
                co_return;
            // The bytes stay in the buffer, and the serving loop starts from them. "P" could still
            // begin the HTTP/2 preface and stays undecided, while "PO" of a POST settles on
            // HTTP/1.1.
            buffer.commit(read);
            const auto bytes = buffer.cdata();
            protocol = openingProtocol(std::string_view(static_cast<const char *>(bytes.data()), bytes.size()));
        }
        if (protocol == OpeningProtocol::Http2) {
            co_await serveHttp2(stream, client, buffer, place);
        } else {
            const PeerCertificate noCertificate;
            co_await serve(stream, noCertificate, client, buffer, place);
        }
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        co_return;
    }
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *ssl);
    WaitingPlace place(waiting, client, [&stream] { beast::get_lowest_layer(stream).close(); });
    beast::get_lowest_layer(stream).expires_after(std::min(limits.headerTimeout, limits.readTimeout));
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(use_awaitable, ec));
    if (ec)
        co_return;
    // Read once after the handshake; every request on this connection is handed the same
    // certificate.
    const PeerCertificate peer = peerOf(stream.native_handle());
    co_await serve(stream, peer, client, buffer, place);
    // A client that never answers the closing exchange would otherwise hold the connection and its
    // place in the counts.
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(2));
    co_await stream.async_shutdown(asio::redirect_error(use_awaitable, ec));
}

// Answers HTTP/1.1 requests one after another until an error, a refusal or a request without
// keep-alive. The parser is new for each request, while the buffer is shared, since it may already
// hold the beginning of the next one.
template<class Stream>
awaitable<void> HttpServer::Impl::serve(Stream &stream, const PeerCertificate &peer, const std::string &client, beast::flat_buffer &buffer,
                                        WaitingPlace &place)
{
    for (;;) {
        place.wait();
        bhttp::request_parser<bhttp::string_body> parser;
        parser.header_limit(limits.maxHeaderBytes);
        parser.body_limit(limits.maxBodyBytes);
        // The head in a short while, from the first byte; a body that is on its way has longer.
        beast::get_lowest_layer(stream).expires_after(std::min(limits.headerTimeout, limits.readTimeout));
        boost::system::error_code ec;
        co_await bhttp::async_read_header(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
        // A request without a body is complete after its head. A declared Content-Length above the
        // limit already fails in the header read, so such a body is not waited for.
        if (!ec && !parser.is_done()) {
            beast::get_lowest_layer(stream).expires_after(limits.readTimeout);
            co_await bhttp::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
        }
        // Left only when the body is in too, so a connection still sending one can be made to give
        // way. From here until the next wait() it cannot be chosen.
        place.answering();
        std::optional<HttpResponse> refusal;
        if (ec == bhttp::error::body_limit)
            refusal = textResponse(413, "the request body is too large");
        else if (ec == bhttp::error::header_limit)
            refusal = textResponse(431, "the request headers are too large");
        else if (ec) {
            // Clients that leave or fall idle, and connections closed by giveWay(), end here
            // without a log entry.
            const bool quietEnd = ec == bhttp::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted
                                  || ec == asio::error::eof || ec == asio::error::connection_reset;
            if (!quietEnd && connectionErrors)
                connectionErrors(ec.message());
            co_return;
        }

        const auto started = std::chrono::steady_clock::now();
        HttpRequest request;
        HttpResponse response;
        // A refused request never reaches the handler, and the log then receives an empty request
        // beside the 413 or 431.
        if (refusal) {
            response = *refusal;
        } else {
            request = toRequest(parser.get());
            request.clientAddress = client;
            // The handler may wait on a provider: it runs on the pool, and the connection
            // resumes here when it is done.
            response = co_await asio::co_spawn(workers, runHandler(handler, request, peer), use_awaitable);
        }
        // After a refusal, unread body bytes may still follow, and on a kept connection they would
        // be parsed as the next request.
        const bool keepAlive = !refusal && parser.get().keep_alive();
        // A refused head may not have been parsed in full, so the answer then goes out as HTTP/1.1
        // (11) instead of relying on the parser's version.
        auto message = toMessage(response, refusal ? 11 : parser.get().version(), keepAlive);
        // The read deadline kept running while the handler worked; without a new one a slow
        // handler could leave the write no time at all.
        beast::get_lowest_layer(stream).expires_after(limits.readTimeout);
        co_await bhttp::async_write(stream, message, asio::redirect_error(use_awaitable, ec));
        if (log) {
            const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            log(request, response, elapsed);
        }
        if (!ec && refusal)
            co_await drainRefusedRequest(stream);
        if (ec || !keepAlive)
            co_return;
    }
}

// Moves bytes between the socket and an Http2Session, which does no I/O itself. Complete requests
// are answered one at a time, so a slow handler delays the other streams of this connection but
// not other connections.
awaitable<void> HttpServer::Impl::serveHttp2(beast::tcp_stream &stream, const std::string &client, beast::flat_buffer &buffer,
                                             WaitingPlace &place)
{
    Http2Session session(limits.maxBodyBytes, limits.maxHeaderBytes);
    const PeerCertificate noCertificate;
    boost::system::error_code ec;
    std::array<char, 8192> chunk{};
    const auto bytes = buffer.cdata();
    // The bytes read during detection include the preface, which the session must see first.
    bool healthy = session.receive(static_cast<const char *>(bytes.data()), bytes.size());
    buffer.consume(buffer.size());
    while (healthy) {
        for (auto &[id, request] : session.takeRequests()) {
            request.clientAddress = client;
            const auto started = std::chrono::steady_clock::now();
            place.answering();
            const HttpResponse response = co_await asio::co_spawn(workers, runHandler(handler, request, noCertificate), use_awaitable);
            place.wait();
            session.respond(id, response);
            if (log)
                log(request, response, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        }
        // Taken on every round, even when no request was complete, because the protocol has frames
        // of its own to send. Answers to requests that arrived together leave in one write.
        const std::string output = session.takeOutput();
        if (!output.empty()) {
            stream.expires_after(limits.readTimeout);
            co_await asio::async_write(stream, asio::buffer(output), asio::redirect_error(use_awaitable, ec));
            if (ec)
                co_return;
        }
        // Checked after the write, so that the last frames still go out before the connection
        // ends.
        if (!session.isOpen())
            co_return;
        stream.expires_after(limits.readTimeout);
        const std::size_t read = co_await stream.async_read_some(asio::buffer(chunk), asio::redirect_error(use_awaitable, ec));
        if (ec)
            co_return;
        healthy = session.receive(chunk.data(), read);
    }
    // Reached only when receive() returned false; the socket errors above return without a log
    // entry.
    if (connectionErrors)
        connectionErrors(session.error());
}

HttpServer::HttpServer(Handler handler, ServerLimits limits, std::optional<TlsIdentity> tls, RequestLog log,
                       ConnectionErrorLog connectionErrors)
      : m_impl(std::make_unique<Impl>(std::move(handler), limits, std::move(tls), std::move(log), std::move(connectionErrors)))
{}

HttpServer::~HttpServer()
{
    stop();
}

std::string HttpServer::start(const std::string &address, std::uint16_t port)
{
    if (const std::string problem = m_impl->prepareTls(); !problem.empty())
        return problem;
    boost::system::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec)
        return "the listening address " + address + " is not an IP address";
    const tcp::endpoint endpoint(ip, port);
    m_impl->acceptor.open(endpoint.protocol(), ec);
    // Lets a restarted server bind while old connections on the port still linger in TIME_WAIT.
    // Each step runs only if the one before succeeded, so `ec` keeps the first failure for the
    // message below.
    if (!ec)
        m_impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_impl->acceptor.bind(endpoint, ec);
    if (!ec)
        m_impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
    // Read back from the socket because port 0 lets the system choose one.
    m_impl->boundPort = m_impl->acceptor.local_endpoint().port();
    // Queued before the thread starts: run() returns at once when the context has no work.
    asio::co_spawn(m_impl->io, m_impl->acceptLoop(), asio::detached);
    m_impl->ioThread = std::thread([impl = m_impl.get()] { impl->io.run(); });
    return {};
}

std::uint16_t HttpServer::port() const
{
    return m_impl->boundPort;
}

// Blocks until the I/O thread has run the posted close, so calling it on that thread would wait
// forever. The wait also keeps `closed` alive for the lambda that refers to it.
void HttpServer::stopListening()
{
    if (!m_impl->ioThread.joinable())
        return;
    // The acceptor belongs to the I/O thread: it is closed there, and the port is free on return.
    std::promise<void> closed;
    asio::post(m_impl->io, [impl = m_impl.get(), &closed] {
        boost::system::error_code ec;
        impl->acceptor.close(ec);
        closed.set_value();
    });
    closed.get_future().wait();
}

void HttpServer::stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit stop(), and covers
    // a server whose start() failed.
    if (!m_impl->ioThread.joinable())
        return;
    // Suspended sessions are not resumed after this; they are destroyed with the context. The pool
    // is joined last, when the I/O thread can no longer hand it requests, and the join waits for
    // handlers that are still running.
    m_impl->io.stop();
    m_impl->ioThread.join();
    m_impl->workers.join();
}

} // namespace vellumora::http
