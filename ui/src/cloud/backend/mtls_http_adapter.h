#pragma once

#include "core/outcome.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>
#include <variant>

namespace vellumora::ui {

class BackendNetwork;

struct BackendRequestOptions
{
    QString method = QStringLiteral("GET"); // GET, POST, PUT or DELETE
    QList<std::pair<QString, QString>> headers;
    // Text goes out unchanged, an object as its JSON text.
    std::variant<std::monostate, QString, QJsonObject> body;
};

struct BackendAnswer
{
    int status = 0;
    QJsonValue data;
};

// Requests to the service backend from the UI layer itself (no client certificate). Every
// answer body is read as JSON, whatever the status; anything else fails with "Request
// failed: " and the reason. A client is a small value; it must not outlive its network.
class BackendClient
{
public:
    BackendClient(BackendNetwork &network, QString baseUrl);

    const QString &baseUrl() const { return m_baseUrl; }

    void request(const QString &endpoint, const BackendRequestOptions &options, Callback<BackendAnswer> done) const;
    void get(const QString &endpoint, Callback<BackendAnswer> done) const;
    void post(const QString &endpoint, std::variant<std::monostate, QString, QJsonObject> body, Callback<BackendAnswer> done) const;
    void put(const QString &endpoint, std::variant<std::monostate, QString, QJsonObject> body, Callback<BackendAnswer> done) const;
    // "delete" is taken by the language.
    void del(const QString &endpoint, Callback<BackendAnswer> done) const;

private:
    BackendNetwork *m_network;
    QString m_baseUrl;
};

class MTLSHttpAdapter
{
public:
    MTLSHttpAdapter(BackendNetwork &network, QString defaultBaseUrl);

    // A client for the given base URL, or for the service backend's when empty.
    BackendClient createBackendClient(const QString &baseUrl = {}) const;

private:
    BackendNetwork &m_network;
    QString m_defaultBaseUrl;
};

} // namespace vellumora::ui
