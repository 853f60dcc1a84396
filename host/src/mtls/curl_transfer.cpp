/*
 * Gathers a libcurl answer into a CurlTransfer through two callbacks that run during the transfer,
 * with a table of reason phrases to fall back on.
 */
#include "mtls/curl_transfer.h"

#include <QList>

namespace vellumora::host {
namespace {
size_t collectBody(char *data, size_t size, size_t count, void *argument)
{
    auto *transfer = static_cast<CurlTransfer *>(argument);
    const size_t bytes = size * count;
    // Checked before the append, so body never grows past limit: with limit 10 and 8 bytes held, 2
    // more fit and 3 more stop the transfer.
    if (transfer->body.size() + qsizetype(bytes) > transfer->limit) {
        transfer->tooLarge = true;
        return 0; // ends the transfer
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

size_t collectStatusLine(char *data, size_t size, size_t count, void *argument)
{
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    // A later status line, such as the final one after an interim answer, replaces the earlier
    // phrase.
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.split(' ');
        // "HTTP/1.1 404 Not Found" gives 8 + 3 + 2 = 13, where "Not Found" starts; "HTTP/2 200"
        // has two parts and leaves the phrase null.
        static_cast<CurlTransfer *>(argument)->reasonPhrase =
            parts.size() > 2 ? QString::fromLatin1(line.mid(parts[0].size() + parts[1].size() + 2)) : QString();
    }
    return size * count;
}
} // namespace

void CurlTransfer::attach(CURL *curl)
{
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    // libcurl keeps this bare pointer, so the transfer must stay at its address for as long as the
    // handle uses it.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectStatusLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
}

QString standardReasonPhrase(long status)
{
    switch (status) {
    case 200: return QStringLiteral("OK");
    case 201: return QStringLiteral("Created");
    case 204: return QStringLiteral("No Content");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 409: return QStringLiteral("Conflict");
    case 413: return QStringLiteral("Payload Too Large");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    default: return QString();
    }
}

} // namespace vellumora::host
