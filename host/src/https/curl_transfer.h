#pragma once

#include "https/pinned_https_client.h"

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <variant>

namespace vellumora::host {

// One request through libcurl with what the host's HTTPS clients share: no signals, the
// time limits, peer and name verification, one protocol and no redirects, the error text,
// the body collected up to a limit and the status line's reason phrase (which libcurl
// does not hand out). Set the request's own options on handle(), then perform().
class CurlTransfer
{
public:
    CurlTransfer(qsizetype largestBody, long connectTimeoutSeconds, long timeoutSeconds);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer &) = delete;
    CurlTransfer &operator=(const CurlTransfer &) = delete;

    // Null when libcurl could not start a request; perform() then says so.
    CURL *handle() const { return m_curl; }
    // Sends to url speaking only protocol; takes the header list and frees it.
    std::variant<HttpsAnswer, HttpsFailure> perform(const QString &url, const char *protocol, curl_slist *headers);

private:
    static size_t collectBody(char *data, size_t size, size_t count, void *argument);
    static size_t collectStatusLine(char *data, size_t size, size_t count, void *argument);

    CURL *m_curl = nullptr;
    qsizetype m_limit;
    QByteArray m_body;
    bool m_tooLarge = false;
    QString m_reasonPhrase;
    char m_errorText[CURL_ERROR_SIZE] = {};
};

// The standard phrase of a status, for answers without one (HTTP/2 has none).
QString standardReasonPhrase(long status);

} // namespace vellumora::host
