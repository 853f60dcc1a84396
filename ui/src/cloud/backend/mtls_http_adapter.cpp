/*
 * Sends backend requests over a shared BackendNetwork and hands each answer on as a status and
 * JSON. The verb helpers fill in the options and end in request(), which builds the address,
 * headers and body, sends them and waits for the reply's finished signal. readAnswer() then turns
 * the reply into a value or a reason, and the callback gets one or the other.
 */
#include "cloud/backend/mtls_http_adapter.h"
#include "core/log_categories.h"

#include "cloud/backend/backend_network.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>

namespace vellumora::ui {
namespace {
// The monostate gives empty bytes, which is how get() and del() send no body.
QByteArray bodyBytes(const std::variant<std::monostate, QString, QJsonObject> &body)
{
    if (const auto *text = std::get_if<QString>(&body))
        return text->toUtf8();
    if (const auto *object = std::get_if<QJsonObject>(&body))
        return QJsonDocument(*object).toJson(QJsonDocument::Compact);
    return {};
}

// A failure named by BackendNetwork returns before the body is read, so its reason is not hidden
// behind a parse error. An empty body is not JSON and fails as well.
Outcome<BackendAnswer> readAnswer(QNetworkReply &reply)
{
    if (const QString failure = BackendNetwork::failureOf(reply); !failure.isEmpty())
        return Outcome<BackendAnswer>::failure(failure);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return Outcome<BackendAnswer>::failure(QStringLiteral("the answer is not JSON (%1)").arg(error.errorString()));
    // A parsed document holds an object or an array at its top, so whatever is not an object here
    // is an array.
    const QJsonValue data = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    return Outcome<BackendAnswer>::success({BackendNetwork::statusOf(reply), data});
}
} // namespace

BackendClient::BackendClient(BackendNetwork &network, QString baseUrl) : m_network(&network), m_baseUrl(std::move(baseUrl)) {}

void BackendClient::request(const QString &endpoint, const BackendRequestOptions &options, Callback<BackendAnswer> done) const
{
    // One trailing slash goes, so a base ending in "/api/" and the endpoint "/items" join as
    // "/api/items". No slash is added: the endpoint must bring its own.
    QString base = m_baseUrl;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString address = base + endpoint;
    QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    for (const auto &[name, value] : options.headers)
        headers.append({name.toUtf8(), value.toUtf8()});
    QNetworkReply *reply = m_network->send(QUrl(address), options.method.toUtf8(), headers, bodyBytes(options.body));
    // The lambda captures the method and address but not the client, so a temporary BackendClient
    // may be gone when the answer comes. The reply is deleted later because this code runs inside
    // its own signal.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done), method = options.method, address] {
        reply->deleteLater();
        const Outcome<BackendAnswer> answer = readAnswer(*reply);
        if (answer.ok()) {
            done(answer);
            return;
        }
        const QString error = QStringLiteral("Request failed: ") + answer.error();
        qCWarning(lcBackend).noquote() << "❌ [Backend]" << method << address << error;
        done(Outcome<BackendAnswer>::failure(error));
    });
}

void BackendClient::get(const QString &endpoint, Callback<BackendAnswer> done) const
{
    request(endpoint, {}, std::move(done));
}

void BackendClient::post(const QString &endpoint, std::variant<std::monostate, QString, QJsonObject> body,
                         Callback<BackendAnswer> done) const
{
    request(endpoint, {QStringLiteral("POST"), {}, std::move(body)}, std::move(done));
}

void BackendClient::put(const QString &endpoint, std::variant<std::monostate, QString, QJsonObject> body,
                        Callback<BackendAnswer> done) const
{
    request(endpoint, {QStringLiteral("PUT"), {}, std::move(body)}, std::move(done));
}

void BackendClient::del(const QString &endpoint, Callback<BackendAnswer> done) const
{
    request(endpoint, {QStringLiteral("DELETE"), {}, {}}, std::move(done));
}

MTLSHttpAdapter::MTLSHttpAdapter(BackendNetwork &network, QString defaultBaseUrl)
      : m_network(network), m_defaultBaseUrl(std::move(defaultBaseUrl))
{}

BackendClient MTLSHttpAdapter::createBackendClient(const QString &baseUrl) const
{
    return BackendClient(m_network, baseUrl.isEmpty() ? m_defaultBaseUrl : baseUrl);
}

} // namespace vellumora::ui
