/*
 * Collects the providers' base addresses and decides which URLs a request may go to.
 */
#include "config/provider_endpoints.h"

#include "endpoints/dropbox_hosts.h"
#include "endpoints/environment.h"

namespace vellumora::ui {
namespace {
bool sameOrigin(const QUrl &url, const QString &base)
{
    const QUrl configured(base);
    return configured.isValid() && url.scheme() == configured.scheme() && url.host() == configured.host()
           && url.port(80) == configured.port(80);
}
} // namespace

ProviderEndpoints ProviderEndpoints::fromEnvironment()
{
    const endpoints::DropboxHosts dropbox = endpoints::DropboxHosts::fromEnvironment();
    return {dropbox.apiUrl, dropbox.contentUrl,
            endpoints::environmentSetting("VELLUMORA_GOOGLE_API_URL", QStringLiteral("https://www.googleapis.com")),
            endpoints::environmentSetting("VELLUMORA_GOOGLE_UPLOAD_URL", QStringLiteral("https://www.googleapis.com"))};
}

bool ProviderEndpoints::permits(const QUrl &url) const
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // The schemes must match too, so a base address configured with https does not admit its http
    // form.
    return url.scheme() == QLatin1String("http")
           && (sameOrigin(url, dropboxApiUrl) || sameOrigin(url, dropboxContentUrl) || sameOrigin(url, googleApiUrl)
               || sameOrigin(url, googleUploadUrl));
}

} // namespace vellumora::ui
