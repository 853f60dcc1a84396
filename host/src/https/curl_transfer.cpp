#include "https/curl_transfer.h"

#include <QList>

#include <mutex>

namespace vellumora::host {

CurlTransfer::CurlTransfer(qsizetype largestBody, long connectTimeoutSeconds, long timeoutSeconds) : m_limit(largestBody)
{
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_curl = curl_easy_init();
    if (!m_curl)
        return;
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, collectStatusLine);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
}

CurlTransfer::~CurlTransfer()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

std::variant<HttpsAnswer, HttpsFailure> CurlTransfer::perform(const QString &url, const char *protocol, curl_slist *headers)
{
    if (!m_curl) {
        curl_slist_free_all(headers);
        return HttpsFailure{QStringLiteral("the HTTP library could not start a request")};
    }
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(m_curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, protocol);
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode result = curl_easy_perform(m_curl);
    long status = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    if (m_tooLarge)
        return HttpsFailure{QStringLiteral("the answer is larger than %1 bytes").arg(m_limit)};
    if (result != CURLE_OK) {
        const QString detail = QString::fromUtf8(m_errorText).trimmed();
        return HttpsFailure{detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(result)) : detail};
    }
    return HttpsAnswer{status, m_reasonPhrase, std::move(m_body)};
}

size_t CurlTransfer::collectBody(char *data, size_t size, size_t count, void *argument)
{
    auto *transfer = static_cast<CurlTransfer *>(argument);
    const size_t bytes = size * count;
    if (transfer->m_body.size() + qsizetype(bytes) > transfer->m_limit) {
        transfer->m_tooLarge = true;
        return 0; // ends the transfer
    }
    transfer->m_body.append(data, qsizetype(bytes));
    return bytes;
}

size_t CurlTransfer::collectStatusLine(char *data, size_t size, size_t count, void *argument)
{
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.split(' ');
        static_cast<CurlTransfer *>(argument)->m_reasonPhrase
            = parts.size() > 2 ? QString::fromLatin1(line.mid(parts[0].size() + parts[1].size() + 2)) : QString();
    }
    return size * count;
}

QString standardReasonPhrase(long status)
{
    switch (status) {
    case 200:
        return QStringLiteral("OK");
    case 201:
        return QStringLiteral("Created");
    case 204:
        return QStringLiteral("No Content");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 409:
        return QStringLiteral("Conflict");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return QString();
    }
}

} // namespace vellumora::host
