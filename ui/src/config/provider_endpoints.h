#pragma once

#include <QString>
#include <QUrl>

namespace vellumora::ui {

// Base addresses of the storage providers' APIs. The real hosts are built in; each is
// overridable so tests can point the services at a local fake. Dropbox's come from the
// definition the host shares (endpoints/dropbox_hosts.h).
struct ProviderEndpoints
{
    QString dropboxApiUrl; // VELLUMORA_DROPBOX_API_URL
    QString dropboxContentUrl; // VELLUMORA_DROPBOX_CONTENT_URL
    QString googleApiUrl; // VELLUMORA_GOOGLE_API_URL
    QString googleUploadUrl; // VELLUMORA_GOOGLE_UPLOAD_URL

    static ProviderEndpoints fromEnvironment();

    // https anywhere; plain http only at one of the configured addresses, so a bearer token
    // never leaves unencrypted for a host nobody chose.
    bool permits(const QUrl &url) const;
};

} // namespace vellumora::ui
