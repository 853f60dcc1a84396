#include "oauth/dropbox_settings.h"

namespace vellumora::host {

DropboxSettings DropboxSettings::fromEnvironment(const BackendSettings &backend)
{
    return {environmentSetting("VELLUMORA_DROPBOX_APP_KEY", QStringLiteral("k7m2x9q4w8d3v5p")),
            environmentSetting("VELLUMORA_DROPBOX_API_URL", QStringLiteral("https://api.dropboxapi.com")),
            environmentSetting("VELLUMORA_DROPBOX_CONTENT_URL", QStringLiteral("https://content.dropboxapi.com")),
            environmentSetting("VELLUMORA_DROPBOX_AUTHORIZE_URL", QStringLiteral("https://www.dropbox.com")),
            backend.baseUrl + QStringLiteral("/oauth/callback")};
}

} // namespace vellumora::host
