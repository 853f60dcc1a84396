#pragma once

#include "core/outcome.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

namespace vellumora::endpoints {
struct BackendSettings;
}

namespace vellumora::ui {

// The UI layer's plain HTTPS client for the service backend: the system's roots plus the
// extra CA file of the settings, and a time limit so no request waits forever.
class BackendNetwork : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 30000;

    explicit BackendNetwork(const endpoints::BackendSettings &settings, QObject *parent = nullptr);

    // The reply belongs to the caller, who deletes it once finished.
    QNetworkReply *send(const QUrl &url, const QByteArray &method, const QList<std::pair<QByteArray, QByteArray>> &headers,
                        const QByteArray &body);

    // Why an answer did not come: the network's reason, or empty when there was an answer.
    static QString failureOf(QNetworkReply &reply);
    // The HTTP status, 0 when no answer came.
    static int statusOf(QNetworkReply &reply);
    // Nothing answered at the address: refused, no such host, or no answer in time. A server
    // that answered but could not be trusted is not counted.
    static bool isUnreachable(QNetworkReply &reply);
    // Unreachable or Other, for a failure without an answer.
    static FailureKind failureKindOf(QNetworkReply &reply);

private:
    QNetworkAccessManager m_manager;
    QSslConfiguration m_ssl;
};

} // namespace vellumora::ui
