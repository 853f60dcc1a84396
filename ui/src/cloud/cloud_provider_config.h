#pragma once

#include "core/outcome.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vellumora::ui {

class BackendNetwork;
class LocalStore;

// Which storage providers the service backend accepts sign-ins for, fetched with the API
// key and reused for as long as the backend says (cacheTtl), from memory or from the local
// storage; an expired stored copy still serves when the backend cannot be reached.
class CloudProviderConfigService : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kStorageKey = "cloud_provider_config";
    using Clock = std::function<qint64()>; // milliseconds since 1970 UTC

    CloudProviderConfigService(BackendNetwork &network, LocalStore &local, QString baseUrl, QString apiKey, Clock clock = {},
                               QObject *parent = nullptr);

    // The cached configuration while it is fresh, otherwise fetchConfig().
    void getConfig(Callback<QJsonObject> done);
    // Always asks the backend.
    void fetchConfig(Callback<QJsonObject> done);

private:
    struct Cached
    {
        QJsonObject config;
        qint64 expiresAt = 0;
    };
    std::optional<Cached> storedCopy() const;
    void keep(const QJsonObject &config);

    BackendNetwork &m_network;
    LocalStore &m_local;
    QString m_baseUrl;
    QString m_apiKey;
    Clock m_clock;
    std::optional<Cached> m_memory;
};

} // namespace vellumora::ui
