#pragma once

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

namespace vellumora::host {

// What one libcurl transfer brings back: the body up to a limit, and the status line's
// reason phrase, which libcurl does not hand out itself.
struct CurlTransfer
{
    explicit CurlTransfer(qsizetype largestBody) : limit(largestBody) {}

    qsizetype limit;
    QByteArray body;
    bool tooLarge = false;
    QString reasonPhrase;

    // Points the handle's body and header callbacks at this transfer.
    void attach(CURL *curl);
};

// The standard phrase of a status, for answers without one (HTTP/2 has none).
QString standardReasonPhrase(long status);

} // namespace vellumora::host
