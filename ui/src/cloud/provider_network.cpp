#include "cloud/provider_network.h"
#include "core/log_categories.h"

#include "core/outcome.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace vellumora::ui {

ProviderNetwork::ProviderNetwork(ProviderEndpoints endpoints, QObject *parent) : QObject(parent), m_endpoints(std::move(endpoints)) {}

void ProviderNetwork::send(const ProviderRequest &request, const QString &accessToken, std::function<void(const ProviderReply &)> done)
{
    if (!m_endpoints.permits(request.url)) {
        qCCritical(lcCloud).noquote() << "❌ [ProviderNetwork] Refusing a provider address that is not https:" << request.url.toString();
        deliverLater(this, [done = std::move(done)] {
            done(ProviderReply{0, {}, {}, QStringLiteral("Refusing a provider address that is not https")});
        });
        return;
    }
    QNetworkRequest outgoing(request.url);
    outgoing.setTransferTimeout(kTimeoutMs);
    outgoing.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    for (const auto &[name, value] : request.headers)
        outgoing.setRawHeader(name, value);
    // Without a device Qt sends no body and invents no Content-Type.
    QNetworkReply *reply = request.body.isEmpty() ? m_manager.sendCustomRequest(outgoing, request.method)
                                                  : m_manager.sendCustomRequest(outgoing, request.method, request.body);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        ProviderReply answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        answer.body = reply->readAll();
        if (answer.status == 0)
            answer.networkError = reply->errorString();
        done(answer);
    });
}

} // namespace vellumora::ui
