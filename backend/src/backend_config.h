#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace vellumora::backend {

struct ProviderSettings
{
    bool enabled = false;
    bool requiresMtls = true;
    QString clientId;
    QString clientSecret;
    QString authorizeUrl;
    QString tokenUrl;
    QString revokeUrl;
    QString scopes;
    std::map<QString, QString> extraAuthorizeParameters; // e.g. offline access
};

// Everything a deployment can set, read from one JSON file. Relative file names are taken
// from the file's own folder. Every setting has a default; a file that names an unknown
// provider or a value of the wrong kind is refused with the reason.
struct BackendConfig
{
    QString listenAddress = QStringLiteral("127.0.0.1");
    int port = 8443;
    QStringList hostnames;
    QString serviceDomain = QStringLiteral("devices.vellumora.app");
    QString caCertificateFile = QStringLiteral("ca.pem");
    QString caKeyFile = QStringLiteral("ca.key");
    QString backupCaPublicKeyFile = QStringLiteral("backup-ca.pub");
    QString serverCertificateFile = QStringLiteral("server.pem");
    QString serverKeyFile = QStringLiteral("server.key");
    QString stateKeyFile = QStringLiteral("state.key");
    QString apiKeyFile = QStringLiteral("api.key");
    // The SQLite registry, used while `database` is empty.
    QString databaseFile = QStringLiteral("devices.db");
    // A postgresql:// URL without the password: the registry that several instances share.
    QString database;
    // Holds the PostgreSQL password; empty leaves it to libpq (PGPASSFILE, ~/.pgpass).
    QString databasePasswordFile;
    int clientCertificateDays = 90;
    int configCacheTtlSeconds = 3600;
    QString configVersion = QStringLiteral("1");
    QString loopbackCallback = QStringLiteral("http://localhost:8080/oauth/callback");
    QStringList redirectAllowList
        = {QStringLiteral("http://localhost:8080/oauth/callback"), QStringLiteral("http://127.0.0.1:8080/oauth/callback")};
    int maxConnections = 256;
    // A share of them per client address, so that one address cannot take every place.
    int maxConnectionsPerAddress = 64;
    int maxHeaderBytes = 8 * 1024;
    int maxBodyBytes = 64 * 1024;
    int readTimeoutSeconds = 15;
    int providerTimeoutSeconds = 10;
    int workerThreads = 4;
    // How long a request waits for the device registry before it is answered 503.
    int databaseTimeoutSeconds = 5;
    // Certificates issued to one client address in any hour.
    int enrollmentsPerAddressPerHour = 20;
    // Provider calls one client address may have waiting at once. All addresses together
    // leave one worker free, so a provider that hangs cannot stop the other routes.
    int providerCallsPerAddress = 4;
    std::map<QString, ProviderSettings> providers = defaultProviders();

    static std::map<QString, ProviderSettings> defaultProviders();
    // nullopt with the reason when the file cannot be read or holds a bad value.
    static std::optional<BackendConfig> load(const QString &path, QString *error);
    QJsonObject toJson() const;
    // A file name from the configuration, resolved against the configuration's folder.
    QString resolve(const QString &fileName) const;

    QString directory; // the configuration file's folder
};

} // namespace vellumora::backend
