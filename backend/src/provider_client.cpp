/*
 * Sends a form to an HTTP endpoint with libcurl and returns status and body, or an error text if
 * the transfer failed. The form is encoded into one string, the headers are put in a curl list,
 * and the transfer runs synchronously on the calling thread. Both are handed to curl by pointer,
 * so they live until it ends.
 */
#include "provider_client.h"

#include <curl/curl.h>

#include <memory>

namespace vellumora::backend {
namespace {
struct EasyFree
{
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct ListFree
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// curl may call this several times per answer, with data that is not null-terminated. Returning
// another number than it was given would abort the transfer.
size_t collect(char *data, size_t size, size_t count, void *into)
{
    static_cast<std::string *>(into)->append(data, size * count);
    return size * count;
}

// Percent-encodes one name or value, so "a b&c" becomes "a%20b%26c" and cannot break the form
// apart. The buffer is curl's and must be released with curl_free.
std::string escaped(CURL *curl, const std::string &text)
{
    char *escapedText = curl_easy_escape(curl, text.data(), int(text.size()));
    std::string result = escapedText ? escapedText : "";
    curl_free(escapedText);
    return result;
}
} // namespace

ProviderAnswer postToProvider(const std::string &url, const std::vector<std::pair<std::string, std::string>> &form,
                              const std::string &bearer, int timeoutSeconds)
{
    ProviderAnswer answer;
    const std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
    if (!curl) {
        answer.error = "the HTTP client cannot be created";
        return answer;
    }
    std::string body;
    for (const auto &[name, value] : form) {
        if (!body.empty())
            body += '&';
        body.append(escaped(curl.get(), name)).append(1, '=').append(escaped(curl.get(), value));
    }
    // Without a form there is no body and no content type: an RPC endpoint without arguments
    // (Dropbox's) refuses a form's type. "Content-Type:" keeps curl from adding its own.
    curl_slist *headers = curl_slist_append(nullptr, form.empty() ? "Content-Type:" : "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Accept: application/json");
    const std::string authorization = "Authorization: Bearer " + bearer;
    if (!bearer.empty())
        headers = curl_slist_append(headers, authorization.c_str());
    // curl does not copy the list, so it has to outlive the transfer. The header strings
    // themselves are copied on appending.
    const std::unique_ptr<curl_slist, ListFree> headerList(headers);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // Also kept by pointer: `body` must not change or go away before the transfer has ended.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headerList.get());
    // Limits the whole transfer, in seconds; curl takes 0 as no limit.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, long(timeoutSeconds));
    // Keeps curl from using signals for timeouts, which do not work well with several threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
    const CURLcode result = curl_easy_perform(curl.get());
    // An HTTP error such as 400 is still CURLE_OK and returns with its status and body. Only a
    // failed transfer ends here, and a partly received body is dropped.
    if (result != CURLE_OK) {
        answer.error = curl_easy_strerror(result);
        answer.body.clear();
        return answer;
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    answer.status = int(status);
    return answer;
}

} // namespace vellumora::backend
