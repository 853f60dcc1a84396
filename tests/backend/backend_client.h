/*
 * Makes HTTPS requests to the service with libcurl and plays the part of a device and of its
 * browser. A caller builds an enrollment with `newDevice`, turns it into text with `jsonBody` and
 * sends it with `call`, whose `Answer` holds either an HTTP status or a transport error. `consent`
 * stands in for the browser between the authorisation and the code exchange. Each request has a
 * curl handle of its own and nothing is shared, so threads may call at the same time once curl is
 * initialised globally.
 */
#pragma once

#include "pki/certificates.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <curl/curl.h>

#include <string>
#include <utility>

// Requests to a running vellumora-backend as a desktop makes them, with curl.
namespace backend_client {

// Both PEM texts are handed to curl from memory, so a device's key needs no file on disk. The key
// must belong to the certificate.
struct Identity
{
    std::string certificatePem;
    std::string keyPem;
    QString serial;
};

// A `status` of 0 means that no HTTP answer came, and `error` then says why. A refusal such as 403
// is an answer, with `error` left empty.
struct Answer
{
    long status = 0;
    QByteArray body;
    QString location;
    QString error;

    // A body that is not a JSON object gives an empty object, so a lookup in it yields an empty
    // value instead of failing.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// curl may deliver a body in several pieces, so each is appended. Returning another number than
// was offered would make curl abort the transfer.
inline size_t collect(char *data, size_t size, size_t count, void *into)
{
    static_cast<QByteArray *>(into)->append(data, qsizetype(size * count));
    return size * count;
}

inline QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One request to `base` + `path`, trusting `caFile`, presenting `identity` when given.
inline Answer call(const QString &base, const QString &caFile, const QString &method, const QString &path, const QByteArray &body = {},
                   const QStringList &headers = {}, const Identity *identity = nullptr)
{
    Answer answer;
    CURL *curl = curl_easy_init();
    const QByteArray url = (base + path).toUtf8();
    const QByteArray ca = caFile.toLocal8Bit();
    curl_slist *list = curl_slist_append(nullptr, "Content-Type: application/json");
    QList<QByteArray> kept;
    for (const QString &header : headers) {
        kept.append(header.toUtf8());
        list = curl_slist_append(list, kept.last().constData());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.toLatin1().constData());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    if (method == QLatin1String("POST")) {
        // curl keeps this pointer without copying, so `body` has to outlive the transfer, as the
        // caller's argument does. With the size given, the body may contain zero bytes. A body
        // passed with another method is not sent.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    curl_blob certificate{const_cast<char *>(identity ? identity->certificatePem.data() : nullptr),
                          identity ? identity->certificatePem.size() : 0, CURL_BLOB_COPY};
    curl_blob key{const_cast<char *>(identity ? identity->keyPem.data() : nullptr), identity ? identity->keyPem.size() : 0, CURL_BLOB_COPY};
    if (identity) {
        curl_easy_setopt(curl, CURLOPT_SSLCERT_BLOB, &certificate);
        curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM");
        curl_easy_setopt(curl, CURLOPT_SSLKEY_BLOB, &key);
        curl_easy_setopt(curl, CURLOPT_SSLKEYTYPE, "PEM");
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    const CURLcode result = curl_easy_perform(curl);
    // Statuses such as 404 or 502 also end in CURLE_OK, because curl is not told to fail on them.
    if (result == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        // Redirects are not followed; curl reports where one would lead. Without a redirect the
        // pointer stays null and `location` becomes an empty string.
        char *location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        answer.location = QString::fromUtf8(location);
    } else {
        answer.error = QString::fromUtf8(curl_easy_strerror(result));
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return answer;
}

// A sound enrollment of a new device: its body and the key that goes with its request.
inline std::pair<QJsonObject, std::string> newDevice(QString *deviceId = nullptr)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const auto request = vellumora::pki::buildDeviceRequest(id.toStdString(), "desktop", "devices.vellumora.app");
    // Throws std::bad_variant_access if the request could not be built, which ends the test there.
    const auto &device = std::get<vellumora::pki::DeviceRequest>(request);
    if (deviceId)
        *deviceId = id;
    // The id must equal the one the request was built for, as the service compares the two.
    return {QJsonObject{{"csr", QString::fromStdString(device.csrPem)},
                        {"device_id", id},
                        {"platform", "desktop"},
                        {"device_model", "Test Machine"},
                        {"os_version", "Debian 12"}},
            device.privateKeyPem};
}

// What the browser brings back when it follows an authorisation address: the provider's code.
inline QString consent(const QString &authorizationUrl)
{
    // The redirect is read, not followed, so nothing has to listen at the callback address. An
    // unreachable provider or an answer without a redirect gives an empty code.
    CURL *curl = curl_easy_init();
    const QByteArray url = QUrl(authorizationUrl).toEncoded();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    QByteArray ignored;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ignored);
    curl_easy_perform(curl);
    char *location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    const QUrlQuery back(QUrl(QString::fromUtf8(location)));
    curl_easy_cleanup(curl);
    return back.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

} // namespace backend_client
