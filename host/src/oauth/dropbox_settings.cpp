#include "oauth/dropbox_settings.h"

#include "endpoints/dropbox_hosts.h"
#include "endpoints/environment.h"

namespace vellumora::host {

DropboxSettings DropboxSettings::fromEnvironment(const endpoints::BackendSettings &backend)
{
    const endpoints::DropboxHosts hosts = endpoints::DropboxHosts::fromEnvironment();
    return {endpoints::environmentSetting("VELLUMORA_DROPBOX_APP_KEY", QStringLiteral("k7m2x9q4w8d3v5p")), hosts.apiUrl, hosts.contentUrl,
            endpoints::environmentSetting("VELLUMORA_DROPBOX_AUTHORIZE_URL", QStringLiteral("https://www.dropbox.com")),
            backend.baseUrl + QStringLiteral("/oauth/callback")};
}

} // namespace vellumora::host
