/*
 * Sends requests with a bearer token through one QNetworkAccessManager and turns each finished
 * reply into a plain ProviderReply. The address is checked before the token is attached, so a
 * refused address never receives it. Requests with a progress callback are also listed in
 * m_uploads, where cancelUploads() finds them; the mark it sets on a reply is read back in the
 * finished handler, which tells a cancel from a timeout.
 */
#include "cloud/provider_network.h"
#include "core/log_categories.h"

#include "core/outcome.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace vellumora::ui {

namespace {
constexpr auto kCancelled = "vellumoraCancelled";
} // namespace

// Compares bytes exactly. send() has lowered the stored names, so an argument with capitals finds
// nothing; of a repeated name the first value wins.
QByteArray ProviderReply::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return {};
}

ProviderNetwork::ProviderNetwork(ProviderEndpoints endpoints, QObject *parent, int timeoutMs)
      : QObject(parent), m_endpoints(std::move(endpoints)), m_timeoutMs(timeoutMs)
{}

void ProviderNetwork::send(const ProviderRequest &request, const QString &accessToken, std::function<void(const ProviderReply &)> done)
{
    if (!m_endpoints.permits(request.url)) {
        qCCritical(lcCloud).noquote() << "❌ [ProviderNetwork] Refusing a provider address that is not https:" << request.url.toString();
        // The refusal keeps status 0 with neither flag set, so the problem sorters read it as
        // Unreachable.
        deliverLater(this, [done = std::move(done)] {
            ProviderReply refusal;
            refusal.networkError = QStringLiteral("Refusing a provider address that is not https");
            done(refusal);
        });
        return;
    }
    QNetworkRequest outgoing(request.url);
    outgoing.setTransferTimeout(m_timeoutMs);
    outgoing.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    // These follow Authorization, so a request header of that name would replace the token.
    for (const auto &[name, value] : request.headers)
        outgoing.setRawHeader(name, value);
    // Without a device Qt sends no body and invents no Content-Type.
    QNetworkReply *reply = request.body.isEmpty() ? m_manager.sendCustomRequest(outgoing, request.method)
                                                  : m_manager.sendCustomRequest(outgoing, request.method, request.body);
    if (request.uploadProgress) {
        m_uploads.append(reply);
        connect(reply, &QNetworkReply::uploadProgress, this, request.uploadProgress);
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        // deleteLater() waits for the event loop, so the reply stays readable through this
        // handler.
        reply->deleteLater();
        m_uploads.removeAll(reply);
        ProviderReply answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        answer.body = reply->readAll();
        for (const auto &[name, value] : reply->rawHeaderPairs())
            answer.headers.emplaceBack(name.toLower(), value);
        // A 404 has a status and leaves networkError empty; callers judge it by its status.
        if (answer.status == 0) {
            answer.networkError = reply->errorString();
            // A request aborted but not cancelled here is the transfer timeout's doing.
            answer.cancelled = reply->property(kCancelled).toBool();
            answer.timedOut = !answer.cancelled
                              && (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError);
        }
        done(answer);
    });
}

void ProviderNetwork::cancelUploads()
{
    // Aborting finishes a reply at once, which takes it off the list.
    const QList<QPointer<QNetworkReply>> uploads = m_uploads;
    for (const QPointer<QNetworkReply> &reply : uploads) {
        if (!reply)
            continue;
        // The mark must come before abort(), because the finished handler that reads it runs
        // inside that call.
        reply->setProperty(kCancelled, true);
        reply->abort();
    }
}

} // namespace vellumora::ui
