#include "endpoints/dropbox_hosts.h"

#include "endpoints/environment.h"

namespace vellumora::endpoints {

DropboxHosts DropboxHosts::fromEnvironment()
{
    return {environmentSetting("VELLUMORA_DROPBOX_API_URL", QStringLiteral("https://api.dropboxapi.com")),
            environmentSetting("VELLUMORA_DROPBOX_CONTENT_URL", QStringLiteral("https://content.dropboxapi.com"))};
}

} // namespace vellumora::endpoints
