#pragma once

#include "cloud/provider_service_base.h"

namespace vellumora::ui {

class LocalStore;

// Google Drive through the Drive REST API v3, signed in through the backend. "Connected"
// means an access token is held in memory. Items are addressed by identifier: a listing's
// path is a folder's identifier, "root" (or "") the top of My Drive.
class GoogleDriveService final : public ProviderServiceBase
{
public:
    static constexpr auto kAccessTokenKey = "vellumora:googledrive_token";
    static constexpr auto kRefreshTokenKey = "vellumora:googledrive_refresh_token";
    // Where setAccessToken leaves a token; read when none is in memory.
    static constexpr auto kFallbackTokenKey = "googledrive_access_token";
    static constexpr auto kFolderType = "application/vnd.google-apps.folder";
    static constexpr auto kBoundary = "-------314159265358979323846";

    GoogleDriveService(const OAuthServiceContext &context, Storage &storage, ProviderNetwork &network, Scheduler &scheduler);
    ~GoogleDriveService() override;

    // Google's desktop clients take any loopback port.
    quint16 callbackPort() const override { return 0; }

    // Scripts (Markdown, plain text) and folders, folders first; every page is read.
    void listFiles(const QString &path, Callback<QList<CloudFile>> done) override;
    void downloadFile(const QString &id, Callback<QString> done) override;
    // Add and Replace take a file name, or a folder identifier, "/" and a file name: Add fails
    // when the folder holds a file of that name, Replace writes over it (or makes it). Update
    // takes the file's identifier and writes over it while it is at the revision given.
    void uploadFile(const QString &path, const QString &content, const CloudWrite &write, Callback<CloudFile> done) override;
    void deleteFile(const QString &id, Callback<void> done) override;

    void getAccessToken(Callback<QString> done);
    void setAccessToken(const QString &token);

    // The search text for the scripts and folders inside one folder.
    static QString listQuery(const QString &folderId);
    // Folders, and the files a script can be: Markdown or text by type or by extension.
    static bool isListed(const CloudFile &file, const QString &mimeType);
    // The search text for the files of one name in a folder ("" is the top of My Drive).
    static QString nameQuery(const QString &name, const QString &folderId);
    // The multipart/related body of an upload: metadata, then the content unchanged.
    static QByteArray multipartBody(const QByteArray &metadataJson, const QByteArray &content);

protected:
    void fetchAccount(const AccountDone &done) override;
    void forgetRefusedTokens() override;
    void revokeGrant(const std::optional<QString> &access, const std::optional<QString> &refresh, Callback<void> done) override;
    void forgetSignInExtras() override;

private:
    using Listing = std::function<void(const Outcome<QList<CloudFile>> &listing)>;
    using Saved = std::function<void(const Outcome<CloudFile> &stored)>;
    std::optional<QString> usableToken();
    // The identifier of a file of that name in the folder, or "" when there is none.
    void findByName(const QString &name, const QString &folderId, const Callback<QString> &done);
    bool mayUpload(const Saved &done);
    void create(const QString &name, const QString &parent, const QByteArray &content, const Saved &done);
    void updateChecked(const QString &id, const QString &revision, const QByteArray &content, const Saved &done);
    void replaceContent(const QString &id, const QByteArray &content, const Saved &done);
    Outcome<CloudFile> savedFile(const ProviderReply &reply) const;
    void readListing(const QString &folder, const QString &pageToken, QList<CloudFile> files, const Listing &done);
    QUrl fileUrl(const QString &id, const char *query = nullptr) const;

    LocalStore &m_local;
};

} // namespace vellumora::ui
