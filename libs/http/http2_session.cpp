#include "http/http2_session.h"

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <cstring>

namespace vellumora::http {
namespace {
constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

Http2Session &sessionOf(void *data)
{
    return *static_cast<Http2Session *>(data);
}

// Creates the stream's entry, which the other callbacks only look up. Trailers arrive in a HEADERS
// frame of another category, so they add to the existing entry.
int beginHeaders(nghttp2_session *, const nghttp2_frame *frame, void *data)
{
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST)
        sessionOf(data).streams[frame->hd.stream_id].request.method = "GET";
    return 0;
}

int onHeader(nghttp2_session *, const nghttp2_frame *frame, const uint8_t *name, size_t nameLength, const uint8_t *value,
             size_t valueLength, uint8_t, void *data)
{
    Http2Session &session = sessionOf(data);
    const auto found = session.streams.find(frame->hd.stream_id);
    if (found == session.streams.end())
        return 0;
    Http2Session::Stream &stream = found->second;
    // Names and values both count: ":method" with "GET" adds 10 bytes. The sum runs over the whole
    // stream, trailers included.
    stream.headerBytes += nameLength + valueLength;
    if (stream.headerBytes > session.maxHeaderBytes) {
        stream.tooLarge = true;
        // Returning 0 keeps the connection going; a nonzero result would fail the whole session
        // instead of this one request.
        return 0;
    }
    const std::string key(reinterpret_cast<const char *>(name), nameLength);
    std::string text(reinterpret_cast<const char *>(value), valueLength);
    // Pseudo-headers other than these two are dropped. A repeated ordinary header keeps its last
    // value.
    if (key == ":method")
        stream.request.method = std::move(text);
    else if (key == ":path")
        stream.request.target = std::move(text);
    else if (!key.empty() && key.front() != ':')
        stream.request.headers[key] = std::move(text);
    return 0;
}

int onData(nghttp2_session *, uint8_t, int32_t streamId, const uint8_t *bytes, size_t length, void *data)
{
    Http2Session &session = sessionOf(data);
    const auto found = session.streams.find(streamId);
    if (found == session.streams.end())
        return 0;
    Http2Session::Stream &stream = found->second;
    // A body of exactly maxBodyBytes still fits. A chunk that would pass the limit is not stored,
    // so the body never outgrows it.
    if (stream.request.body.size() + length > session.maxBodyBytes)
        stream.tooLarge = true;
    else
        stream.request.body.append(reinterpret_cast<const char *>(bytes), length);
    return 0;
}

int onFrame(nghttp2_session *, const nghttp2_frame *frame, void *data)
{
    // A request without a body ends on its HEADERS frame, one with a body on its last DATA frame.
    const bool ends = (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM);
    Http2Session &session = sessionOf(data);
    if (ends && session.streams.count(frame->hd.stream_id))
        session.complete.push_back(frame->hd.stream_id);
    return 0;
}

int onClose(nghttp2_session *, int32_t streamId, uint32_t, void *data)
{
    sessionOf(data).streams.erase(streamId);
    return 0;
}

// Called by nghttp2 while takeOutput() runs, as often as it has room to send. With a 40000 byte
// answer and a length of 16384 it hands over 16384, 16384 and then 7232 bytes, the last with the
// EOF flag. An empty answer gives 0 bytes and EOF on the first call.
ssize_t readAnswer(nghttp2_session *session, int32_t streamId, uint8_t *into, size_t length, uint32_t *flags, nghttp2_data_source *,
                   void *data)
{
    Http2Session &owner = sessionOf(data);
    const auto found = owner.streams.find(streamId);
    // This error code resets the one stream, not the connection.
    if (found == owner.streams.end())
        return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    Http2Session::Stream &stream = found->second;
    const size_t count = std::min(length, stream.answer.size() - stream.sent);
    std::memcpy(into, stream.answer.data() + stream.sent, count);
    stream.sent += count;
    if (stream.sent == stream.answer.size())
        *flags |= NGHTTP2_DATA_FLAG_EOF;
    (void)session;
    return ssize_t(count);
}

// Only borrows the two strings, so both must be named objects that outlive the submit call. The
// casts are there for nghttp2's non-const fields.
nghttp2_nv header(const std::string &name, const std::string &value)
{
    return {reinterpret_cast<uint8_t *>(const_cast<char *>(name.data())), reinterpret_cast<uint8_t *>(const_cast<char *>(value.data())),
            name.size(), value.size(), NGHTTP2_NV_FLAG_NONE};
}
} // namespace

OpeningProtocol openingProtocol(std::string_view firstBytes)
{
    // Compares only as much as both sides have: "PRI" matches so far and is Undecided, "POST"
    // differs at its second byte and is Http1, and all 24 preface bytes give Http2.
    const std::size_t compared = std::min(firstBytes.size(), kPreface.size());
    if (firstBytes.substr(0, compared) != kPreface.substr(0, compared))
        return OpeningProtocol::Http1;
    return compared == kPreface.size() ? OpeningProtocol::Http2 : OpeningProtocol::Undecided;
}

Http2Session::Http2Session(std::uint64_t maxBody, std::uint32_t maxHeader) : maxBodyBytes(maxBody), maxHeaderBytes(maxHeader)
{
    nghttp2_session_callbacks *callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, beginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, onHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, onData);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, onFrame);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, onClose);
    nghttp2_session_server_new(&m_session, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    const nghttp2_settings_entry settings[]
        = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 32}, {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, maxHeader}};
    nghttp2_submit_settings(m_session, NGHTTP2_FLAG_NONE, settings, 2);
}

Http2Session::~Http2Session()
{
    nghttp2_session_del(m_session);
}

bool Http2Session::receive(const char *data, std::size_t size)
{
    // The callbacks run inside this call, so `streams` and `complete` are up to date when it
    // returns.
    const ssize_t used = nghttp2_session_mem_recv(m_session, reinterpret_cast<const uint8_t *>(data), size);
    if (used < 0) {
        m_error = nghttp2_strerror(int(used));
        return false;
    }
    return true;
}

std::vector<std::pair<std::int32_t, HttpRequest>> Http2Session::takeRequests()
{
    std::vector<std::pair<std::int32_t, HttpRequest>> requests;
    for (const std::int32_t id : complete) {
        const auto found = streams.find(id);
        // A stream can finish its request and be closed within the same receive(); there is nobody
        // left to answer.
        if (found == streams.end())
            continue;
        if (found->second.tooLarge) {
            // An oversized request is answered here and never reaches the caller; the 413 goes out
            // with the next takeOutput().
            respond(id, HttpResponse{413, "text/plain; charset=utf-8", "the request is too large", {}});
            continue;
        }
        requests.emplace_back(id, found->second.request);
    }
    complete.clear();
    return requests;
}

void Http2Session::respond(std::int32_t id, const HttpResponse &response)
{
    const auto found = streams.find(id);
    if (found == streams.end())
        return;
    // The body is read only later, by readAnswer(), so it must live in the stream's entry and not
    // in this call.
    found->second.answer = response.body;
    const std::string status = std::to_string(response.status);
    const std::string length = std::to_string(response.body.size());
    const std::string statusName = ":status";
    const std::string typeName = "content-type";
    const std::string lengthName = "content-length";
    // HTTP/2 wants pseudo-headers before all others, so :status comes first.
    std::vector<nghttp2_nv> headers{header(statusName, status), header(lengthName, length)};
    if (!response.contentType.empty())
        headers.push_back(header(typeName, response.contentType));
    std::vector<std::pair<std::string, std::string>> extra;
    for (const auto &[name, value] : response.headers) {
        // HTTP/2 field names must be lower case, whatever the handler wrote.
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        extra.emplace_back(std::move(lower), value);
    }
    // A second loop, because `extra` may move its strings while it grows, which would leave
    // pointers taken earlier dangling.
    for (const auto &[name, value] : extra)
        headers.push_back(header(name, value));
    nghttp2_data_provider provider{};
    provider.read_callback = readAnswer;
    // nghttp2 copies names and values here, as no no-copy flag is set, so the local strings may
    // end with this call.
    nghttp2_submit_response(m_session, id, headers.data(), headers.size(), &provider);
}

std::string Http2Session::takeOutput()
{
    std::string output;
    for (;;) {
        const uint8_t *data = nullptr;
        const ssize_t length = nghttp2_session_mem_send(m_session, &data);
        if (length <= 0)
            break;
        // The bytes belong to nghttp2 and last only until the next send call, hence the copy.
        output.append(reinterpret_cast<const char *>(data), size_t(length));
    }
    return output;
}

bool Http2Session::isOpen() const
{
    return nghttp2_session_want_read(m_session) || nghttp2_session_want_write(m_session);
}

} // namespace vellumora::http
