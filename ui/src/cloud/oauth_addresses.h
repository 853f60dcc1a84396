#pragma once

#include <QString>

namespace vellumora::endpoints {
struct BackendSettings;
}

namespace vellumora::ui {

// Where the provider sends the browser back to: the host's local callback server, at the
// address registered with the provider.
QString getOAuthRedirectUri();
// The same server on another loopback port, for a provider that takes any (Google's desktop
// clients): by IP address, as Google recommends, not by name.
QString getLoopbackRedirectUri(quint16 port);
// The service backend's base address, the one the certificate gate and the provider
// configuration use too.
QString getBackendUrl(const endpoints::BackendSettings &settings);
// Only https addresses may be opened for a sign-in; plain http only on this machine.
bool isSecureSignInAddress(const QString &address);

} // namespace vellumora::ui
