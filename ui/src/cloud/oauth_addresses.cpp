/*
 * Supplies the redirect and backend addresses for signing in, and decides which addresses are
 * acceptable for a sign-in.
 */
#include "cloud/oauth_addresses.h"

#include "endpoints/backend_settings.h"

#include <QUrl>

namespace vellumora::ui {

QString getOAuthRedirectUri()
{
    return QStringLiteral("http://localhost:8080/oauth/callback");
}

QString getLoopbackRedirectUri(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1/oauth/callback").arg(port);
}

QString getBackendUrl(const endpoints::BackendSettings &settings)
{
    return settings.baseUrl;
}

bool isSecureSignInAddress(const QString &address)
{
    // Strict parsing rejects a malformed address instead of repairing it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Plain http passes only for these three loopback hosts; other schemes fail. QUrl gives an
    // IPv6 host without its brackets, hence the bare form.
    const QString host = url.host().toLower();
    return scheme == QLatin1String("http")
           && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1"));
}

} // namespace vellumora::ui
