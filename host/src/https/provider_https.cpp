/*
 * Posts a body with the caller's own headers to a provider address, using the shared transfer
 * class with larger limits than the pinned client.
 */
#include "https/provider_https.h"

#include "https/curl_transfer.h"

namespace vellumora::host {

std::variant<HttpsAnswer, HttpsFailure> postToProvider(const QString &url, const QList<QByteArray> &headers, const QByteArray &body)
{
    CurlTransfer transfer(kLargestProviderAnswer, kProviderConnectTimeoutSeconds, kProviderTimeoutSeconds);
    CURL *curl = transfer.handle();
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    // Without these curl would label every POST as a form and hold large bodies for a 100 Continue.
    curl_slist *list = curl_slist_append(nullptr, "Expect:");
    // Header names are case-insensitive, so the test lowers them first: "CONTENT-TYPE: text/plain"
    // counts as typed.
    bool typed = false;
    for (const QByteArray &header : headers) {
        list = curl_slist_append(list, header.constData());
        typed = typed || header.toLower().startsWith("content-type:");
    }
    // A name with nothing after the colon tells curl to drop that header, here its form default.
    if (!typed)
        list = curl_slist_append(list, "Content-Type:");
    return transfer.perform(url, url.startsWith(QLatin1String("http://")) ? "http" : "https", list);
}

} // namespace vellumora::host
