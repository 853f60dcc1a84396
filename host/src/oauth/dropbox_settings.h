#pragma once

#include "endpoints/backend_settings.h"

#include <QString>

namespace vellumora::host {

// The host's own Dropbox sign-in and file commands: the app key and the sign-in page are
// built in, each replaceable by an environment variable so tests can use local fakes:
// VELLUMORA_DROPBOX_APP_KEY, VELLUMORA_DROPBOX_AUTHORIZE_URL; the API hosts are the shared
// ones (endpoints/dropbox_hosts.h). Dropbox sends the browser back to the service backend.
struct DropboxSettings
{
    QString appKey;
    QString apiUrl; // the token endpoint and the metadata calls
    QString contentUrl; // downloads and uploads
    QString authorizeUrl; // the sign-in page's host
    QString redirectUri; // the backend's base address + "/oauth/callback"

    static DropboxSettings fromEnvironment(const endpoints::BackendSettings &backend);
};

} // namespace vellumora::host
