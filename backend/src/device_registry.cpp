/*
 * Chooses the database behind the registry: an empty URL opens the SQLite file, any other goes to
 * PostgreSQL, both with the same timeout.
 */
#include "device_registry.h"

#include "postgres_device_registry.h"
#include "sqlite_device_registry.h"

namespace vellumora::backend {

std::unique_ptr<DeviceRegistry> openDeviceRegistry(const RegistrySettings &settings, std::string *error)
{
    if (settings.url.empty())
        return SqliteDeviceRegistry::open(settings.sqlitePath, settings.timeout, error);
    return PostgresDeviceRegistry::open(settings.url, settings.password, settings.timeout, error);
}

} // namespace vellumora::backend
