#pragma once

#include <QString>

namespace vellumora::endpoints {
struct BackendSettings;
}

namespace vellumora::ui {

// Where the provider sends the browser back to: the host's local callback server.
QString getOAuthRedirectUri();
// The service backend's base address, the one the certificate gate and the provider
// configuration use too.
QString getBackendUrl(const endpoints::BackendSettings &settings);
// Only https addresses may be opened for a sign-in; plain http only on this machine.
bool isSecureSignInAddress(const QString &address);

} // namespace vellumora::ui
