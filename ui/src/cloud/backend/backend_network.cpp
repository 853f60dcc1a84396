/*
 * Sends HTTPS requests to the service backend and sorts how they ended. The constructor prepares
 * one TLS configuration, which send() puts on each request. The static helpers then read a
 * finished reply: an HTTP status means something answered, whatever the status says, and the
 * network error is consulted only when there is no status.
 */
#include "cloud/backend/backend_network.h"
#include "core/log_categories.h"

#include "endpoints/backend_settings.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>

namespace vellumora::ui {

BackendNetwork::BackendNetwork(const endpoints::BackendSettings &settings, QObject *parent)
      : QObject(parent), m_ssl(QSslConfiguration::defaultConfiguration())
{
    if (!settings.extraCaFile.isEmpty()) {
        // An unreadable file gives an empty list: the warning is logged and requests go on with
        // the default configuration alone.
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(settings.extraCaFile, QSsl::Pem);
        if (extra.isEmpty())
            qCWarning(lcBackend).noquote() << "⚠️  No certificate could be read from VELLUMORA_BACKEND_CA_FILE" << settings.extraCaFile;
        else
            m_ssl.addCaCertificates(extra);
    }
}

QNetworkReply *BackendNetwork::send(const QUrl &url, const QByteArray &method, const QList<std::pair<QByteArray, QByteArray>> &headers,
                                    const QByteArray &body)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    // When this limit aborts a request, the reply ends with OperationCanceledError, which
    // isUnreachable() counts as no answer.
    request.setTransferTimeout(kTimeoutMs);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return m_manager.sendCustomRequest(request, method, body);
}

QString BackendNetwork::failureOf(QNetworkReply &reply)
{
    return statusOf(reply) == 0 ? reply.errorString() : QString();
}

int BackendNetwork::statusOf(QNetworkReply &reply)
{
    // Without an answer the attribute is an invalid QVariant, which toInt() turns into 0.
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool BackendNetwork::isUnreachable(QNetworkReply &reply)
{
    // Qt also sets an error for statuses such as 503, so the status must be ruled out before
    // error() is looked at.
    if (statusOf(reply) != 0)
        return false;
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer timeout ends a request this way
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    // A failed TLS handshake lands here: something answered at the address.
    default:
        return false;
    }
}

FailureKind BackendNetwork::failureKindOf(QNetworkReply &reply)
{
    return isUnreachable(reply) ? FailureKind::Unreachable : FailureKind::Other;
}

} // namespace vellumora::ui
