/*
 * Gathers the backend's settings from environment variables, falling back to values compiled in.
 */
#include "config/backend_settings.h"

#include <QtGlobal>

// VELLUMORA_DEFAULT_BACKEND_API_KEY and VELLUMORA_DEFAULT_BACKEND_PIN come from the build (ui/CMakeLists.txt).

namespace vellumora::ui {
namespace {
// A variable that is set but empty still counts as set, so it can switch a built-in value off.
QString setting(const char *variable, const QString &builtIn)
{
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : builtIn;
}
} // namespace

BackendSettings BackendSettings::fromEnvironment()
{
    BackendSettings settings;
    settings.baseUrl = setting("VELLUMORA_BACKEND_URL", QStringLiteral("https://api.vellumora.app"));
    settings.apiKey = setting("VELLUMORA_BACKEND_API_KEY", QStringLiteral(VELLUMORA_DEFAULT_BACKEND_API_KEY));
    const QString pin = setting("VELLUMORA_BACKEND_PIN", QStringLiteral(VELLUMORA_DEFAULT_BACKEND_PIN)).trimmed();
    // A blank pin leaves the list empty instead of adding an empty entry to it.
    if (!pin.isEmpty())
        settings.builtInPins = {pin};
    settings.tunnelDomain = setting("VELLUMORA_TUNNEL_DOMAIN", QStringLiteral("ngrok-free.app"));
    settings.extraCaFile = qEnvironmentVariable("VELLUMORA_BACKEND_CA_FILE");
    return settings;
}

} // namespace vellumora::ui
