/*
 * Reads the backend settings from the environment, with a built-in value behind each.
 */
#include "enrollment/backend_settings.h"

#include <QtGlobal>

namespace vellumora::host {
QString environmentSetting(const char *variable, const QString &builtIn)
{
    // Surrounding spaces are trimmed from a value that is used, too.
    const QString value = qEnvironmentVariable(variable).trimmed();
    return value.isEmpty() ? builtIn : value;
}

BackendSettings BackendSettings::fromEnvironment()
{
    return {environmentSetting("VELLUMORA_BACKEND_URL", QStringLiteral("https://api.vellumora.app")),
            environmentSetting("VELLUMORA_SERVICE_DOMAIN", QStringLiteral("devices.vellumora.app")),
            environmentSetting("VELLUMORA_BACKEND_CA_FILE", QString())};
}

} // namespace vellumora::host
