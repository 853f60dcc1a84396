/*
 * Collects the providers' base addresses, each from the environment or a built-in default, and
 * decides which URLs may be requested. The configured addresses matter to that decision only for
 * plain http.
 */
#include "config/provider_endpoints.h"

#include <QtGlobal>

namespace vellumora::ui {
namespace {
QString setting(const char *variable, const QString &builtIn)
{
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : builtIn;
}

bool sameOrigin(const QUrl &url, const QString &base)
{
    const QUrl configured(base);
    return configured.isValid() && url.scheme() == configured.scheme() && url.host() == configured.host()
           && url.port(80) == configured.port(80);
}
} // namespace

ProviderEndpoints ProviderEndpoints::fromEnvironment()
{
    ProviderEndpoints endpoints;
    endpoints.dropboxApiUrl = setting("VELLUMORA_DROPBOX_API_URL", QStringLiteral("https://api.dropboxapi.com"));
    endpoints.dropboxContentUrl = setting("VELLUMORA_DROPBOX_CONTENT_URL", QStringLiteral("https://content.dropboxapi.com"));
    endpoints.googleApiUrl = setting("VELLUMORA_GOOGLE_API_URL", QStringLiteral("https://www.googleapis.com"));
    endpoints.googleUploadUrl = setting("VELLUMORA_GOOGLE_UPLOAD_URL", QStringLiteral("https://www.googleapis.com"));
    return endpoints;
}

bool ProviderEndpoints::permits(const QUrl &url) const
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // The scheme is part of the origin, so an https base admits no http URL: with the built-in
    // addresses alone, plain http is refused everywhere.
    return url.scheme() == QLatin1String("http")
           && (sameOrigin(url, dropboxApiUrl) || sameOrigin(url, dropboxContentUrl) || sameOrigin(url, googleApiUrl)
               || sameOrigin(url, googleUploadUrl));
}

} // namespace vellumora::ui
