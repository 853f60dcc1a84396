/*
 * Requests the provider configuration with the API key as bearer token and passes on either the
 * JSON object or one error text.
 */
#include "services/provider_config_request.h"

#include "services/mtls_http_adapter.h"

namespace vellumora::ui {

void fetchProviderConfig(const BackendClient &client, const QString &apiKey, Callback<QJsonObject> done)
{
    BackendRequestOptions options;
    options.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + apiKey}};
    client.request(QStringLiteral("/config/providers"), options, [done = std::move(done)](const Outcome<BackendAnswer> &answer) {
        if (!answer.ok()) {
            done(Outcome<QJsonObject>::failure(answer.error()));
            return;
        }
        const int status = answer.value().status;
        // A readable answer is not enough: the status must be 200 to 299 and the data an object. A
        // 200 carrying an array fails too, with 200 in the text.
        if (status < 200 || status > 299 || !answer.value().data.isObject()) {
            done(Outcome<QJsonObject>::failure(QStringLiteral("Failed to fetch provider configuration: ") + QString::number(status)));
            return;
        }
        done(Outcome<QJsonObject>::success(answer.value().data.toObject()));
    });
}

} // namespace vellumora::ui
