/*
 * Turns the backend's Qt configuration into plain registry settings, reads the database password
 * from its file if one is used, and opens the registry with them.
 */
#include "registry_from_config.h"

#include <QFile>

namespace vellumora::backend {

std::unique_ptr<DeviceRegistry> openConfiguredRegistry(const BackendConfig &config, QString *error)
{
    RegistrySettings settings;
    settings.url = config.database.toStdString();
    settings.sqlitePath = config.resolve(config.databaseFile).toStdString();
    settings.timeout = std::chrono::seconds(config.databaseTimeoutSeconds);
    // Without a database URL the password file is not even opened, so an unreadable one does no
    // harm there.
    if (!config.database.isEmpty() && !config.databasePasswordFile.isEmpty()) {
        QFile file(config.resolve(config.databasePasswordFile));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the database password file %1: %2").arg(file.fileName(), file.errorString());
            return nullptr;
        }
        // Trimming removes the newline editors add at the end, but also spaces around the
        // password.
        settings.password = file.readAll().trimmed().toStdString();
    }
    std::string problem;
    std::unique_ptr<DeviceRegistry> registry = openDeviceRegistry(settings, &problem);
    if (!registry)
        *error = QString::fromStdString(problem);
    return registry;
}

} // namespace vellumora::backend
