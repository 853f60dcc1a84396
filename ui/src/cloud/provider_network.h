#pragma once

#include "config/provider_endpoints.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <utility>

namespace vellumora::ui {

struct ProviderRequest
{
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers; // Authorization is added by send()
    QByteArray body;
    // Set for an upload: hears how much of the body has gone, and makes the request one that
    // cancelUploads() ends.
    std::function<void(qint64 sent, qint64 total)> uploadProgress = {};
};

struct ProviderReply
{
    int status = 0; // 0 when no answer came
    QByteArray reason;
    QByteArray body;
    QString networkError; // why no answer came
    bool timedOut = false; // no answer came within the time limit
    bool cancelled = false; // an upload ended by cancelUploads()
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case

    bool ok() const { return status >= 200 && status < 300; }
    QByteArray header(const QByteArray &lowerName) const;
};

// The UI layer's client for the storage providers' APIs. Bearer tokens go only to the
// addresses the endpoints permit.
class ProviderNetwork : public QObject
{
public:
    static constexpr int kTimeoutMs = 30000;

    explicit ProviderNetwork(ProviderEndpoints endpoints, QObject *parent = nullptr, int timeoutMs = kTimeoutMs);

    const ProviderEndpoints &endpoints() const { return m_endpoints; }
    // How long a request may go without any data moving before it ends as timed out.
    int timeoutMs() const { return m_timeoutMs; }

    // done runs once on this object's thread, never inside the call.
    void send(const ProviderRequest &request, const QString &accessToken, std::function<void(const ProviderReply &)> done);
    // Ends every upload in flight; each answers as cancelled.
    void cancelUploads();

private:
    ProviderEndpoints m_endpoints;
    int m_timeoutMs;
    QNetworkAccessManager m_manager;
    QList<QPointer<QNetworkReply>> m_uploads;
};

} // namespace vellumora::ui
