#pragma once

#include "cloud/provider_service_base.h"

namespace vellumora::ui {

// Dropbox through its HTTP API, signed in through the backend. "Connected" means an access
// token is held in memory; nothing about it is checked until a request is made.
class DropboxService final : public ProviderServiceBase
{
public:
    static constexpr auto kAccessTokenKey = "vellumora:dropbox_token";
    static constexpr auto kRefreshTokenKey = "vellumora:dropbox_refresh_token";
    static constexpr auto kNoEmail = "no-email@dropbox.invalid";
    static constexpr auto kAppFolderEmail = "app-folder@dropbox.invalid";

    DropboxService(const OAuthServiceContext &context, Storage &storage, ProviderNetwork &network, Scheduler &scheduler);
    ~DropboxService() override;

    // path "" is the top folder; every page of a long listing is read.
    void listFiles(const QString &path, Callback<QList<CloudFile>> done) override;
    void downloadFile(const QString &path, Callback<QString> done) override;
    // path is the full target path. Add fails when a file is there, Replace writes over it,
    // Update writes over the revision that was read and fails when the file has changed.
    void uploadFile(const QString &path, const QString &content, const CloudWrite &write, Callback<CloudFile> done) override;
    void deleteFile(const QString &path, Callback<void> done) override;

    void getAccessToken(Callback<QString> done) const;
    void setAccessToken(const QString &token);

protected:
    void fetchAccount(const AccountDone &done) override;
    void forgetRefusedTokens() override;
    void revokeGrant(const std::optional<QString> &access, const std::optional<QString> &refresh, Callback<void> done) override;

private:
    using Listing = std::function<void(const Outcome<QList<CloudFile>> &listing)>;
    void checkAppFolder(const QString &accountFailure, int accountStatus, const AccountDone &done);
    void reportSilently(const QString &error) const;
    void renewAndRevoke(const QString &refresh, const Callback<void> &done);
    void readListing(const QByteArray &endpoint, const QByteArray &body, QList<CloudFile> entries, const QString &cursor,
                     const Listing &done);
    ProviderRequest apiRequest(const QByteArray &endpoint, const QByteArray &jsonBody) const;
    ProviderRequest contentRequest(const QByteArray &endpoint, const QByteArray &argument) const;
};

} // namespace vellumora::ui
