#pragma once

#include "http/http_exchange.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct nghttp2_session;

namespace vellumora::http {

// What the first bytes of a connection say: HTTP/2 with prior knowledge opens with a fixed
// preface; anything else is HTTP/1.1. Undecided while the bytes so far match its beginning.
enum class OpeningProtocol { Http1, Http2, Undecided };
OpeningProtocol openingProtocol(std::string_view firstBytes);

// The server side of one HTTP/2 connection on nghttp2, without I/O of its own: bytes go in
// through receive(), complete requests come out of takeRequests(), answers go in through
// respond(), and the bytes to send come out of takeOutput().
class Http2Session
{
public:
    Http2Session(std::uint64_t maxBodyBytes, std::uint32_t maxHeaderBytes);
    ~Http2Session();
    Http2Session(const Http2Session &) = delete;
    Http2Session &operator=(const Http2Session &) = delete;

    // False when the peer broke the protocol; error() then says how.
    bool receive(const char *data, std::size_t size);
    std::vector<std::pair<std::int32_t, HttpRequest>> takeRequests();
    void respond(std::int32_t stream, const HttpResponse &response);
    std::string takeOutput();
    // False once both sides are done with the connection.
    bool isOpen() const;
    const std::string &error() const { return m_error; }

    // For nghttp2's callbacks.
    struct Stream
    {
        HttpRequest request;
        std::size_t headerBytes = 0;
        bool tooLarge = false;
        std::string answer;
        std::size_t sent = 0;
    };
    std::map<std::int32_t, Stream> streams;
    std::vector<std::int32_t> complete;
    std::uint64_t maxBodyBytes;
    std::uint32_t maxHeaderBytes;

private:
    nghttp2_session *m_session = nullptr;
    std::string m_error;
};

} // namespace vellumora::http
