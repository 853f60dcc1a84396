/*
 * Builds the service's settings from one JSON file and writes them back as JSON. load starts from
 * a BackendConfig holding its defaults and lays the file over it: Reader instances, one per JSON
 * object, overwrite a field when its member is present and leave it alone otherwise. The first bad
 * value ends the load, with its reason in the caller's error string and no partly filled
 * configuration returned. toJson uses the member names load reads, so a new setting has to be
 * added to both. resolve depends on the folder that load stores in directory.
 */
#include "backend_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace vellumora::backend {

// The map keys are the provider ids, used in the configuration file and at the end of the OAuth
// paths. Both entries start disabled and without client credentials, so a deployment has to supply
// those before it can enable one.
std::map<QString, ProviderSettings> BackendConfig::defaultProviders()
{
    ProviderSettings dropbox;
    dropbox.authorizeUrl = QStringLiteral("https://www.dropbox.com/oauth2/authorize");
    dropbox.tokenUrl = QStringLiteral("https://api.dropboxapi.com/oauth2/token");
    dropbox.revokeUrl = QStringLiteral("https://api.dropboxapi.com/2/auth/token/revoke");
    dropbox.scopes = QStringLiteral("account_info.read files.metadata.read files.content.read files.content.write");
    // Asks Dropbox for a refresh token as well; without it the sign-in yields only a short-lived
    // access token and the refresh route has nothing to work with.
    dropbox.extraAuthorizeParameters = {{QStringLiteral("token_access_type"), QStringLiteral("offline")}};

    ProviderSettings drive;
    drive.authorizeUrl = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    drive.tokenUrl = QStringLiteral("https://oauth2.googleapis.com/token");
    drive.revokeUrl = QStringLiteral("https://oauth2.googleapis.com/revoke");
    drive.scopes = QStringLiteral("https://www.googleapis.com/auth/drive");
    // Google hands out a refresh token for offline access, but on a repeated sign-in usually only
    // when the user is asked for consent again, hence both parameters.
    drive.extraAuthorizeParameters
        = {{QStringLiteral("access_type"), QStringLiteral("offline")}, {QStringLiteral("prompt"), QStringLiteral("consent")}};
    return {{QStringLiteral("dropbox"), dropbox}, {QStringLiteral("googledrive"), drive}};
}

namespace {
// Reads one member into its setting when present; a member of another kind is an error.
class Reader
{
public:
    Reader(const QJsonObject &object, QString where, QString *error) : m_object(object), m_where(std::move(where)), m_error(error) {}

    bool text(const char *name, QString &into)
    {
        return read(
            name, [&](const QJsonValue &v) { return v.isString() ? (into = v.toString(), true) : false; }, "a text");
    }
    bool flag(const char *name, bool &into)
    {
        return read(
            name, [&](const QJsonValue &v) { return v.isBool() ? (into = v.toBool(), true) : false; }, "true or false");
    }
    // Both limits are inclusive. The setting is written only after every test has passed, so a
    // refused number leaves the default in place.
    bool number(const char *name, int &into, int lowest, int highest)
    {
        return read(
            name,
            [&](const QJsonValue &v) {
                if (!v.isDouble() || v.toDouble() != double(v.toInt()) || v.toInt() < lowest || v.toInt() > highest)
                    return false;
                into = v.toInt();
                return true;
            },
            qPrintable(QStringLiteral("a whole number from %1 to %2").arg(lowest).arg(highest)));
    }
    bool texts(const char *name, QStringList &into)
    {
        return read(
            name,
            [&](const QJsonValue &v) {
                if (!v.isArray())
                    return false;
                // Collected apart and assigned at the end, so that a list with one wrong item does
                // not leave half of itself in the setting. An empty array is valid and replaces
                // the default list with nothing.
                QStringList list;
                for (const QJsonValue &item : v.toArray()) {
                    if (!item.isString())
                        return false;
                    list.append(item.toString());
                }
                into = list;
                return true;
            },
            "a list of texts");
    }

private:
    // Shared by the typed readers above: assign checks the kind, stores the value and reports
    // whether it fitted, and kind completes the message, as in "listen.port must be a whole number
    // from 0 to 65535".
    bool read(const char *name, const std::function<bool(const QJsonValue &)> &assign, const char *kind)
    {
        // An absent member is undefined and counts as success, which is how defaults survive. A
        // JSON null is not undefined: it reaches assign, fits none of the kinds and is refused.
        const QJsonValue value = m_object.value(QLatin1String(name));
        if (value.isUndefined() || assign(value))
            return true;
        *m_error = QStringLiteral("%1%2 must be %3").arg(m_where, QLatin1String(name), QLatin1String(kind));
        return false;
    }

    // A reference, not a copy: the object must outlive the reader. That is why load keeps each
    // section in a named local instead of passing the result of toObject() directly.
    const QJsonObject &m_object;
    QString m_where;
    QString *m_error;
};

// Includes client_secret as it stands, so the result needs the same care as the configuration
// file.
QJsonObject providerJson(const ProviderSettings &provider)
{
    QJsonObject extra;
    for (const auto &[name, value] : provider.extraAuthorizeParameters)
        extra.insert(name, value);
    return QJsonObject{{"enabled", provider.enabled},
                       {"requires_mtls", provider.requiresMtls},
                       {"client_id", provider.clientId},
                       {"client_secret", provider.clientSecret},
                       {"authorize_url", provider.authorizeUrl},
                       {"token_url", provider.tokenUrl},
                       {"revoke_url", provider.revokeUrl},
                       {"scopes", provider.scopes},
                       {"extra_authorize_parameters", extra}};
}
} // namespace

// Returns the complete configuration or nullopt with error set; error is left untouched on
// success. The pointer must not be null, as failures write through it unchecked.
std::optional<BackendConfig> BackendConfig::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Catches malformed text as well as a valid array, because fromJson returns a null document
    // when parsing fails.
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return std::nullopt;
    }
    BackendConfig config;
    // Made absolute now, so resolve gives the same paths even if the process later changes its
    // working directory.
    config.directory = QFileInfo(path).absolutePath();
    const QJsonObject root = document.object();
    Reader top(root, QString(), error);
    const QJsonObject listen = root.value(QLatin1String("listen")).toObject();
    Reader listenReader(listen, QStringLiteral("listen."), error);
    const QJsonObject files = root.value(QLatin1String("files")).toObject();
    Reader fileReader(files, QStringLiteral("files."), error);
    const QJsonObject limits = root.value(QLatin1String("limits")).toObject();
    Reader limitReader(limits, QStringLiteral("limits."), error);
    // The && chain stops at the first member that fails, so error keeps the message for that one
    // and no later read can overwrite it. Note the two different settings called database:
    // files.database is the SQLite file name, the top-level one a PostgreSQL URL. The cache
    // lifetime may reach 86400 * 30 = 2592000 seconds, that is 30 days, and 0 is allowed there.
    const bool read = listenReader.text("address", config.listenAddress) && listenReader.number("port", config.port, 0, 65535)
                      && top.texts("hostnames", config.hostnames) && top.text("service_domain", config.serviceDomain)
                      && fileReader.text("ca_certificate", config.caCertificateFile) && fileReader.text("ca_key", config.caKeyFile)
                      && fileReader.text("backup_ca_public_key", config.backupCaPublicKeyFile)
                      && fileReader.text("server_certificate", config.serverCertificateFile)
                      && fileReader.text("server_key", config.serverKeyFile) && fileReader.text("state_key", config.stateKeyFile)
                      && fileReader.text("api_key", config.apiKeyFile) && fileReader.text("database", config.databaseFile)
                      && fileReader.text("database_password", config.databasePasswordFile) && top.text("database", config.database)
                      && top.number("client_certificate_days", config.clientCertificateDays, 1, 825)
                      && top.number("config_cache_ttl_seconds", config.configCacheTtlSeconds, 0, 86400 * 30)
                      && top.text("config_version", config.configVersion) && top.text("loopback_callback", config.loopbackCallback)
                      && top.texts("redirect_allow_list", config.redirectAllowList)
                      && limitReader.number("max_connections", config.maxConnections, 1, 100000)
                      && limitReader.number("max_connections_per_address", config.maxConnectionsPerAddress, 1, 100000)
                      && limitReader.number("max_header_bytes", config.maxHeaderBytes, 1024, 1024 * 1024)
                      && limitReader.number("max_body_bytes", config.maxBodyBytes, 1024, 16 * 1024 * 1024)
                      && limitReader.number("read_timeout_seconds", config.readTimeoutSeconds, 1, 3600)
                      && limitReader.number("provider_timeout_seconds", config.providerTimeoutSeconds, 1, 600)
                      && limitReader.number("worker_threads", config.workerThreads, 1, 256)
                      && limitReader.number("database_timeout_seconds", config.databaseTimeoutSeconds, 1, 600)
                      && limitReader.number("enrollments_per_address_per_hour", config.enrollmentsPerAddressPerHour, 1, 1000000)
                      && limitReader.number("provider_calls_per_address", config.providerCallsPerAddress, 1, 256);
    if (!read)
        return std::nullopt;
    if (!config.database.isEmpty() && !config.database.startsWith(QLatin1String("postgresql://"))
        && !config.database.startsWith(QLatin1String("postgres://"))) {
        *error = QStringLiteral("database must be empty (the SQLite file files.database) or a postgresql:// URL");
        return std::nullopt;
    }
    // Providers the file does not mention keep their defaults, and so do the members missing from
    // one it does mention.
    const QJsonObject providers = root.value(QLatin1String("providers")).toObject();
    for (auto it = providers.begin(); it != providers.end(); ++it) {
        // Looked up with find because operator[] would silently add an unknown name as a provider
        // with empty addresses.
        const auto known = config.providers.find(it.key());
        if (known == config.providers.end()) {
            *error = QStringLiteral("providers.%1 is not a provider this service knows (dropbox, googledrive)").arg(it.key());
            return std::nullopt;
        }
        // A reference into config.providers, so the reads below change the default entry in place.
        ProviderSettings &provider = known->second;
        const QJsonObject object = it.value().toObject();
        Reader reader(object, QStringLiteral("providers.%1.").arg(it.key()), error);
        if (!(reader.flag("enabled", provider.enabled) && reader.flag("requires_mtls", provider.requiresMtls)
              && reader.text("client_id", provider.clientId) && reader.text("client_secret", provider.clientSecret)
              && reader.text("authorize_url", provider.authorizeUrl) && reader.text("token_url", provider.tokenUrl)
              && reader.text("revoke_url", provider.revokeUrl) && reader.text("scopes", provider.scopes)))
            return std::nullopt;
        const QJsonObject extra = object.value(QLatin1String("extra_authorize_parameters")).toObject();
        // When given, the object replaces the default parameters instead of being merged with
        // them. For googledrive, {"prompt": "consent"} alone would drop access_type=offline, and
        // {} removes both. The contains test is what tells an empty object from an absent one.
        if (object.contains(QLatin1String("extra_authorize_parameters"))) {
            provider.extraAuthorizeParameters.clear();
            for (auto e = extra.begin(); e != extra.end(); ++e)
                provider.extraAuthorizeParameters[e.key()] = e.value().toString();
        }
        // Tested after the merge, since it concerns the final values. A disabled provider may lack
        // its credentials.
        if (provider.enabled && (provider.clientId.isEmpty() || provider.clientSecret.isEmpty())) {
            *error = QStringLiteral("providers.%1 is enabled without client_id and client_secret").arg(it.key());
            return std::nullopt;
        }
    }
    return config;
}

// Writes every setting, defaults included, whether or not the file named it. directory is left out
// because it comes from the file's location and not from its content.
QJsonObject BackendConfig::toJson() const
{
    QJsonObject providerObjects;
    for (const auto &[id, provider] : providers)
        providerObjects.insert(id, providerJson(provider));
    return QJsonObject{
        {"listen", QJsonObject{{"address", listenAddress}, {"port", port}}},
        {"hostnames", QJsonArray::fromStringList(hostnames)},
        {"service_domain", serviceDomain},
        {"files", QJsonObject{{"ca_certificate", caCertificateFile},
                              {"ca_key", caKeyFile},
                              {"backup_ca_public_key", backupCaPublicKeyFile},
                              {"server_certificate", serverCertificateFile},
                              {"server_key", serverKeyFile},
                              {"state_key", stateKeyFile},
                              {"api_key", apiKeyFile},
                              {"database", databaseFile},
                              {"database_password", databasePasswordFile}}},
        {"database", database},
        {"client_certificate_days", clientCertificateDays},
        {"config_cache_ttl_seconds", configCacheTtlSeconds},
        {"config_version", configVersion},
        {"loopback_callback", loopbackCallback},
        {"redirect_allow_list", QJsonArray::fromStringList(redirectAllowList)},
        {"limits", QJsonObject{{"max_connections", maxConnections},
                               {"max_connections_per_address", maxConnectionsPerAddress},
                               {"max_header_bytes", maxHeaderBytes},
                               {"max_body_bytes", maxBodyBytes},
                               {"read_timeout_seconds", readTimeoutSeconds},
                               {"provider_timeout_seconds", providerTimeoutSeconds},
                               {"worker_threads", workerThreads},
                               {"database_timeout_seconds", databaseTimeoutSeconds},
                               {"enrollments_per_address_per_hour", enrollmentsPerAddressPerHour},
                               {"provider_calls_per_address", providerCallsPerAddress}}},
        {"providers", providerObjects},
    };
}

// With directory /etc/backend, "ca.pem" becomes /etc/backend/ca.pem, while an absolute name comes
// back unchanged. An empty name yields a folder path and not an empty string, so where empty has a
// meaning of its own, as for databasePasswordFile, test it before calling this.
QString BackendConfig::resolve(const QString &fileName) const
{
    return QDir(directory).absoluteFilePath(fileName);
}

} // namespace vellumora::backend
