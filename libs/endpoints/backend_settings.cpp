/*
 * Collects the backend's addresses, key, pin and certificate file into one settings object,
 * pairing each environment variable with a default.
 */
#include "endpoints/backend_settings.h"

#include "endpoints/environment.h"

// VELLUMORA_DEFAULT_BACKEND_API_KEY and VELLUMORA_DEFAULT_BACKEND_PIN come from the build (CMakeLists.txt).

namespace vellumora::endpoints {

BackendSettings BackendSettings::fromEnvironment()
{
    BackendSettings settings;
    settings.baseUrl = environmentSetting("VELLUMORA_BACKEND_URL", QStringLiteral("https://api.vellumora.app"));
    settings.apiKey = environmentSetting("VELLUMORA_BACKEND_API_KEY", QStringLiteral(VELLUMORA_DEFAULT_BACKEND_API_KEY));
    // Trimming makes a built-in pin of only white space count as empty.
    const QString pin = environmentSetting("VELLUMORA_BACKEND_PIN", QStringLiteral(VELLUMORA_DEFAULT_BACKEND_PIN).trimmed());
    // The list gets an entry only for a non-empty pin, so it never holds a blank one that no
    // certificate could match.
    if (!pin.isEmpty())
        settings.builtInPins = {pin};
    settings.tunnelDomain = environmentSetting("VELLUMORA_TUNNEL_DOMAIN", QStringLiteral("ngrok-free.app"));
    settings.serviceDomain = environmentSetting("VELLUMORA_SERVICE_DOMAIN", QStringLiteral("devices.vellumora.app"));
    settings.extraCaFile = environmentSetting("VELLUMORA_BACKEND_CA_FILE", QString());
    return settings;
}

} // namespace vellumora::endpoints
