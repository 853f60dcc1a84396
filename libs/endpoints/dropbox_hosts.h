#pragma once

#include <QString>

namespace vellumora::endpoints {

// Dropbox's API hosts, for the UI layer's Dropbox service and the host's own Dropbox
// commands alike. The real hosts are built in; each is replaceable so tests can use a fake.
struct DropboxHosts
{
    QString apiUrl; // VELLUMORA_DROPBOX_API_URL: the token endpoint and the metadata calls
    QString contentUrl; // VELLUMORA_DROPBOX_CONTENT_URL: downloads and uploads

    static DropboxHosts fromEnvironment();
};

} // namespace vellumora::endpoints
