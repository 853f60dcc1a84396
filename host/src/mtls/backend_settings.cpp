/*
 * Reads the backend settings from environment variables, each with a built-in value to fall back
 * on.
 */
#include "mtls/backend_settings.h"

#include <QtGlobal>

namespace vellumora::host {
namespace {
QString setting(const char *variable, const QString &builtIn)
{
    // Trimmed before the test, so a variable of only spaces counts as unset.
    const QString value = qEnvironmentVariable(variable).trimmed();
    return value.isEmpty() ? builtIn : value;
}
} // namespace

BackendSettings BackendSettings::fromEnvironment()
{
    return {setting("VELLUMORA_BACKEND_URL", QStringLiteral("https://api.vellumora.app")),
            setting("VELLUMORA_SERVICE_DOMAIN", QStringLiteral("devices.vellumora.app")),
            setting("VELLUMORA_BACKEND_CA_FILE", QString())};
}

} // namespace vellumora::host
