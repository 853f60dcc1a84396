#pragma once

#include "enrollment/backend_settings.h"

#include <QString>

namespace vellumora::host {

// The host's own Dropbox sign-in and file commands: the app key and Dropbox's hosts are
// built in, each replaceable by an environment variable so tests can use local fakes:
// VELLUMORA_DROPBOX_APP_KEY, VELLUMORA_DROPBOX_API_URL, VELLUMORA_DROPBOX_CONTENT_URL,
// VELLUMORA_DROPBOX_AUTHORIZE_URL. Dropbox sends the browser back to the service backend.
struct DropboxSettings
{
    QString appKey;
    QString apiUrl;       // the token endpoint and the metadata calls
    QString contentUrl;   // downloads and uploads
    QString authorizeUrl; // the sign-in page's host
    QString redirectUri;  // the backend's base address + "/oauth/callback"

    static DropboxSettings fromEnvironment(const BackendSettings &backend);
};

} // namespace vellumora::host
