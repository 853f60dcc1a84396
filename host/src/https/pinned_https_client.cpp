/*
 * Sends blocking JSON requests over TLS and accepts a server only when its verified chain contains
 * a pinned key. create() checks the pins and anchors up front, so an existing client has at least
 * one of each. get() and post() both go through send(), which sets up a new transfer for every
 * request. send() keeps an Exchange on its stack and gives curl its address; installPinCheck
 * passes it on to verifyChainAndPins, which runs during the handshake and leaves its refusal there
 * for send() to read afterwards.
 */
#include "https/pinned_https_client.h"

#include "https/curl_transfer.h"
#include "https/trust_anchors.h"
#include "pki/keys.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>

namespace vellumora::host {
namespace {
// State of one request, shared with the C callbacks through a void pointer. It must outlive the
// transfer, which it does as a local of send().
struct Exchange
{
    std::vector<std::string> pins;
    bool pinRefused = false;
};

// Replaces OpenSSL's own chain check: the chain must verify, then hold a pinned key.
int verifyChainAndPins(X509_STORE_CTX *context, void *argument)
{
    auto *exchange = static_cast<Exchange *>(argument);
    if (X509_verify_cert(context) <= 0)
        return 0;
    // The get0 call lends the chain that verification built, so nothing here is freed. A match on
    // any certificate in it is enough, be it leaf, intermediate or root.
    STACK_OF(X509) *chain = X509_STORE_CTX_get0_chain(context);
    for (int i = 0; i < sk_X509_num(chain); ++i) {
        const std::string pin = pki::spkiPinBase64(sk_X509_value(chain, i));
        if (std::find(exchange->pins.begin(), exchange->pins.end(), pin) != exchange->pins.end())
            return 1;
    }
    // Reached only after the chain itself verified, so the flag separates a pin mismatch from an
    // untrusted or expired chain.
    exchange->pinRefused = true;
    // Verification has succeeded by now, so without an error of its own the context would still
    // report X509_V_OK for a refused handshake.
    X509_STORE_CTX_set_error(context, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}

CURLcode installPinCheck(CURL *, void *sslContext, void *argument)
{
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX *>(sslContext), verifyChainAndPins, argument);
    return CURLE_OK;
}

void setBlob(CURL *curl, CURLoption option, const QByteArray &bytes)
{
    // CURL_BLOB_COPY makes curl take its own copy, so neither this struct nor the bytes need to
    // live until the transfer runs.
    curl_blob blob{const_cast<char *>(bytes.constData()), size_t(bytes.size()), CURL_BLOB_COPY};
    curl_easy_setopt(curl, option, &blob);
}

// A SHA-256 digest has 32 bytes, which base64 writes as 43 characters and one "=", 44 in all. The
// length test also turns away the unpadded form, which decodes to 32 bytes but would differ as
// text when pins are compared.
bool isSha256Base64(const QString &pin)
{
    const auto decoded = QByteArray::fromBase64Encoding(pin.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return pin.size() == 44 && decoded && decoded.decoded.size() == 32;
}
} // namespace

QString HttpsAnswer::statusText() const
{
    const QString reason = reasonPhrase.isEmpty() ? standardReasonPhrase(status) : reasonPhrase;
    return reason.isEmpty() ? QString::number(status) : QStringLiteral("%1 %2").arg(status).arg(reason);
}

std::string quotedList(const QStringList &items)
{
    std::string text = "[";
    for (qsizetype i = 0; i < items.size(); ++i)
        text.append(i ? ", \"" : "\"").append(items[i].toStdString()).append("\"");
    return text + "]";
}

std::variant<std::unique_ptr<PinnedHttpsClient>, QString> PinnedHttpsClient::create(const QStringList &pins, std::string trustAnchorsPem,
                                                                                    std::optional<ClientIdentity> identity)
{
    if (pins.isEmpty())
        return QStringLiteral("no certificate pins were given");
    for (const QString &pin : pins) {
        if (!isSha256Base64(pin))
            return QStringLiteral("the pin \"%1\" is not a base64 SHA-256 digest").arg(pin);
    }
    if (certificateCount(trustAnchorsPem) == 0)
        return QStringLiteral("no trusted root certificate is available");
    std::unique_ptr<PinnedHttpsClient> client(new PinnedHttpsClient);
    client->m_anchors = std::move(trustAnchorsPem);
    for (const QString &pin : pins)
        client->m_pins.push_back(pin.toStdString());
    client->m_identity = std::move(identity);
    return client;
}

PinnedHttpsClient::~PinnedHttpsClient()
{
    if (m_identity && !m_identity->privateKeyPem.isEmpty())
        OPENSSL_cleanse(m_identity->privateKeyPem.data(), size_t(m_identity->privateKeyPem.size()));
}

std::variant<HttpsAnswer, HttpsFailure> PinnedHttpsClient::get(const QString &url)
{
    return send(url, nullptr, {});
}

std::variant<HttpsAnswer, HttpsFailure> PinnedHttpsClient::post(const QString &url, const QByteArray &jsonBody,
                                                                const QByteArray &bearerToken)
{
    return send(url, &jsonBody, bearerToken);
}

std::variant<HttpsAnswer, HttpsFailure> PinnedHttpsClient::send(const QString &url, const QByteArray *jsonBody,
                                                                const QByteArray &bearerToken)
{
    CurlTransfer transfer(kLargestAnswer, kConnectTimeoutSeconds, kTimeoutSeconds);
    CURL *curl = transfer.handle();
    Exchange exchange;
    exchange.pins = m_pins;
    // Not copied: m_anchors belongs to the client and stays unchanged while send() blocks.
    curl_blob anchors{m_anchors.data(), m_anchors.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &anchors);
    // Clears curl's default certificate directory, so that only the anchors above can end a chain.
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, installPinCheck);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &exchange);
    if (m_identity) {
        setBlob(curl, CURLOPT_SSLCERT_BLOB, m_identity->certificatePem);
        curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM");
        setBlob(curl, CURLOPT_SSLKEY_BLOB, m_identity->privateKeyPem);
        curl_easy_setopt(curl, CURLOPT_SSLKEYTYPE, "PEM");
    }
    curl_slist *headers = nullptr;
    if (jsonBody) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl keeps this pointer without copying the body, so the caller's array must stay alive
        // until perform() returns. The explicit size below lets the body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, jsonBody->constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(jsonBody->size()));
    }
    headers = curl_slist_append(headers, "Accept: application/json");
    if (!bearerToken.isEmpty())
        headers = curl_slist_append(headers, ("Authorization: Bearer " + bearerToken).constData());
    // Plain http would skip the chain and pin checks altogether.
    std::variant<HttpsAnswer, HttpsFailure> outcome = transfer.perform(url, "https", headers);
    // A refused pin reaches curl as an ordinary TLS failure, so the flag takes precedence over the
    // outcome to give the caller the precise reason.
    if (exchange.pinRefused)
        return HttpsFailure{QStringLiteral("the server's certificate chain holds none of the pinned keys"), true};
    return outcome;
}

} // namespace vellumora::host
