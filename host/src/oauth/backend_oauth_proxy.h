#pragma once

#include "endpoints/backend_settings.h"

namespace vellumora::host {

class CommandBridge;
class CertificateStore;

// backend_oauth_authorize and backend_oauth_token_exchange, the two sign-in steps the
// service backend answers only for an enrolled device, and backend_oauth_refresh
// {provider, refreshToken}, which renews a provider's access token the same way, and
// backend_oauth_revoke {provider, token}, which has the provider revoke a sign-in. Each is
// sent over mutual TLS with the stored client identity, to the backend verified as at
// enrollment (trust anchors and the pins kept with the record). The store must outlive
// the bridge's commands.
void registerBackendOAuthCommands(CommandBridge &bridge, CertificateStore &store, endpoints::BackendSettings settings);

} // namespace vellumora::host
