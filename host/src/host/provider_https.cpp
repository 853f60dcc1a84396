#include "host/provider_https.h"

#include "mtls/curl_transfer.h"

#include <curl/curl.h>

#include <mutex>

namespace vellumora::host {

std::variant<HttpsAnswer, HttpsFailure> postToProvider(const QString &url, const QList<QByteArray> &headers, const QByteArray &body)
{
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL *curl = curl_easy_init();
    if (!curl)
        return HttpsFailure{QStringLiteral("the HTTP library could not start a request")};
    CurlTransfer transfer(kLargestProviderAnswer);
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, url.startsWith(QLatin1String("http://")) ? "http" : "https");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kProviderConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kProviderTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    // Without these curl would label every POST as a form and hold large bodies for a 100 Continue.
    curl_slist *list = curl_slist_append(nullptr, "Expect:");
    bool typed = false;
    for (const QByteArray &header : headers) {
        list = curl_slist_append(list, header.constData());
        typed = typed || header.toLower().startsWith("content-type:");
    }
    if (!typed)
        list = curl_slist_append(list, "Content-Type:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    transfer.attach(curl);

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);

    if (transfer.tooLarge)
        return HttpsFailure{QStringLiteral("the answer is larger than %1 bytes").arg(kLargestProviderAnswer)};
    if (result != CURLE_OK) {
        const QString detail = QString::fromUtf8(errorText).trimmed();
        return HttpsFailure{detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(result)) : detail};
    }
    return HttpsAnswer{status, transfer.reasonPhrase, std::move(transfer.body)};
}

} // namespace vellumora::host
