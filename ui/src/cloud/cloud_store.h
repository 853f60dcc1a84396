#pragma once

#include "cloud/cloud_file_model.h"
#include "cloud/cloud_provider_model.h"
#include "cloud/cloud_service.h"
#include "host_api/oauth_records.h"
#include "cloud/backend/certificate_validator.h"
#include "core/outcome.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vellumora::ui {

class LocalStore;

// The UI layer's one entry to cloud storage: which provider is active (kept across runs),
// each provider's account, the sign-in in progress and the last failure. Sign-ins run
// through the certificate gate, the host's callback server and the provider's browser page.
// The service backend is asked for the provider configuration only once cloud storage is in
// use: a provider connected at start, or a view of the providers opened by the user.
class CloudStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString activeProviderId READ activeProviderId NOTIFY activeProviderIdChanged FINAL)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged FINAL)
    Q_PROPERTY(bool isWaitingForBrowser READ isWaitingForBrowser NOTIFY isWaitingForBrowserChanged FINAL)
    // The sign-in service did not answer when last asked: views say so and how to run one.
    Q_PROPERTY(bool serviceUnavailable READ serviceUnavailable NOTIFY serviceUnavailableChanged FINAL)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged FINAL)
    // The active provider's row of `providers` as a map of its role names; empty when none is active.
    Q_PROPERTY(QVariantMap activeProvider READ activeProvider NOTIFY providersChanged FINAL)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY providersChanged FINAL)
    // Views see the roles of CloudProviderModel.
    Q_PROPERTY(QAbstractItemModel *providers READ providers CONSTANT FINAL)
    Q_PROPERTY(bool isLoadingFiles READ isLoadingFiles NOTIFY isLoadingFilesChanged FINAL)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged FINAL)
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY isUploadingChanged FINAL)
    Q_PROPERTY(bool isDeleting READ isDeleting NOTIFY isDeletingChanged FINAL)
    // How much of the upload in flight has gone, 0 to 1; -1 while that is not known.
    Q_PROPERTY(double uploadProgress READ uploadProgress NOTIFY uploadProgressChanged FINAL)
    // The current folder's entries, in the provider's order.
    // Views see the roles of CloudFileModel.
    Q_PROPERTY(QAbstractItemModel *files READ files CONSTANT FINAL)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY currentPathChanged FINAL)
    Q_PROPERTY(QString currentFolderName READ currentFolderName NOTIFY currentFolderNameChanged FINAL)
    Q_PROPERTY(QString lastCloudPath READ lastCloudPath NOTIFY lastCloudFileChanged FINAL)
    Q_PROPERTY(QString lastCloudFileName READ lastCloudFileName NOTIFY lastCloudFileChanged FINAL)
public:
    static constexpr auto kNoActiveProvider = "No active cloud provider";
    static constexpr auto kProviderChanged = "The cloud provider changed before the folder was listed";

    static constexpr auto kActiveProviderKey = "cloud_active_provider";

    // What the store needs beyond the provider services; functions, so each can be had
    // from the real service or from a test.
    struct Dependencies
    {
        std::function<void(Callback<QJsonObject>)> getConfig;
        std::function<void(Callback<CertificateAndConfig>)> ensureValidCertificateAndConfig;
        std::function<void(std::function<void(bool)>)> isHostAvailable;
        // On the fixed port of the registered return address, or any free one when anyPort.
        std::function<void(bool anyPort, Callback<quint16>)> startOAuthCallbackServer;
        // The browser waiting on the callback server hears how the sign-in ended.
        std::function<void(SignInEnd end, const QString &reason)> finishOAuthCallback;
        std::function<void(Callback<OAuthCallbackPayload>)> listenForOAuthCallback;
        std::function<void()> cancelOAuthWait;
        // What a sign-in that found nothing answering at the service backend says instead of
        // the network's bare reason: where it looked, and what to do.
        std::function<QString()> unreachableMessage;
        // What a sign-in says when another program holds the port the provider sends the
        // browser back to.
        std::function<QString(const QString &provider, quint16 port)> portTakenMessage;
    };

    // The services in display order; the store does not own them.
    CloudStore(std::vector<CloudService *> services, LocalStore &local, Dependencies dependencies, QObject *parent = nullptr);
    ~CloudStore() override;

    QString activeProviderId() const { return m_activeProviderId; }
    bool isConnecting() const { return !m_connectingId.isEmpty(); }
    bool isWaitingForBrowser() const { return m_isWaitingForBrowser; }
    bool serviceUnavailable() const { return m_serviceUnavailable; }
    QString error() const { return m_error; }
    void setError(const QString &error); // views may only clear it
    QVariantMap activeProvider() const;
    bool isConnected() const;
    CloudProviderModel *providers() { return &m_providers; }
    const CloudProviderModel *providers() const { return &m_providers; }

    bool isLoadingFiles() const { return m_loadingFiles > 0; }
    bool isDownloading() const { return m_downloading > 0; }
    bool isUploading() const { return m_uploading > 0; }
    bool isDeleting() const { return m_deleting > 0; }
    double uploadProgress() const { return m_uploadProgress; }
    const QList<CloudFile> &currentFiles() const { return m_files.files(); }
    CloudFileModel *files() { return &m_files; }
    const CloudFileModel *files() const { return &m_files; }
    QString currentPath() const { return m_currentPath; }
    QString currentFolderName() const { return m_currentFolderName; }
    QString lastCloudPath() const { return m_lastCloudPath; }
    QString lastCloudFileName() const { return m_lastCloudFileName; }

    // Every provider loads its stored credentials and the saved one becomes active; when one
    // comes back connected, the provider configuration is loaded too. Nothing is asked of the
    // service backend otherwise.
    void initialize(Callback<void> done);
    // Asks for the provider configuration (cached while fresh); overlapping calls share one
    // request. A failure is logged and leaves every provider listed; done always succeeds.
    void loadProviderConfig(Callback<void> done);
    void setActiveProvider(const QString &id, Callback<void> done);
    void connect(const QString &id, Callback<void> done);
    void handleOAuthCallback(const QString &code, const QString &state, const QString &id, Callback<void> done);
    void disconnect(bool clearCredentials, Callback<void> done);
    void revokeProvider(const QString &id, Callback<void> done);
    // Every provider signs out (revoking where it holds a sign-in) and none stays active; the
    // memory forgets at once, done once every provider has finished.
    void signOutAll(Callback<void> done);
    void refreshConnectionStatus(Callback<void> done);

    // File operations go to the active provider. Without one they fail with
    // kNoActiveProvider and leave `error` alone; other failures also land in `error`.
    // Without a path, the current folder is listed again; without a name, a reload keeps
    // the folder's name and another folder shows the last part of its path.
    void loadFiles(const std::optional<QString> &path, const std::optional<QString> &folderName, Callback<void> done);
    void navigateToFolder(const QString &path, const std::optional<QString> &folderName, Callback<void> done);
    void downloadFile(const QString &path, const std::optional<QString> &fileName, Callback<QString> done);
    // Both store, then list the current folder again; a failed listing fails the whole. A
    // save refused as Exists or Changed keeps its kind, so the caller can ask.
    void uploadFile(const QString &path, const QString &content, const CloudWrite &write, Callback<CloudFile> done);
    // The revision the active provider last read or wrote at `path`, if any.
    QString knownRevision(const QString &path) const;
    void deleteFile(const QString &id, Callback<void> done);

    // For views: results are seen through the properties; failures land in `error`.
    Q_INVOKABLE void connectProvider(const QString &id);
    Q_INVOKABLE void activateProvider(const QString &id);
    Q_INVOKABLE void deactivate();
    Q_INVOKABLE void revoke(const QString &id);
    // Ends a sign-in that waits for the browser at once.
    Q_INVOKABLE void cancelSignIn();
    // Ends the uploads in flight: each fails as cancelled, and the editor keeps its draft.
    Q_INVOKABLE void cancelUpload();
    // For the views that show the providers, when they are opened.
    Q_INVOKABLE void loadProviderConfig();

signals:
    void activeProviderIdChanged();
    void isConnectingChanged();
    void isWaitingForBrowserChanged();
    void serviceUnavailableChanged();
    void errorChanged();
    void providersChanged();
    void isLoadingFilesChanged();
    void isDownloadingChanged();
    void isUploadingChanged();
    void isDeletingChanged();
    void uploadProgressChanged();
    void currentPathChanged();
    void currentFolderNameChanged();
    void lastCloudFileChanged();

private:
    struct SignIn;
    CloudService *service(const QString &id) const;
    CloudProviderRow providerRow(const CloudService &service) const;
    // The rows follow the services, the configuration, the account and the busy marks.
    void refreshProviders();
    // What the user is told about a failed sign-in.
    QString connectionErrorText(const Outcome<void> &failure) const;
    void reportConnectionError(const Outcome<void> &failure);
    // The provider being signed in or switched to; empty once that ends.
    void setConnecting(const QString &id);
    void setRevoking(const QString &id, bool revoking);
    void setWaitingForBrowser(bool waiting);
    void setServiceUnavailable(bool unavailable);
    void setActive(const QString &id, bool remember);
    void forgetActive();
    // Certificate gate, configuration, then the browser; done gets the failure, if any.
    void signIn(const QString &id, Callback<void> done);
    void signInThroughHost(const QString &id, CloudService &target, const std::shared_ptr<SignIn> &attempt);
    void activateAfterSignIn(const QString &id, Callback<void> done);
    void setListing(QList<CloudFile> files, const QString &path, const QString &folderName);
    void setUploadProgress(double progress);
    // A change of the counter at `member` between zero and more notifies through `changed`.
    void countBusy(int CloudStore::*member, void (CloudStore::*changed)(), int step);
    // Ends an operation of one kind: its flag clears, a failure lands in `error` and the
    // log. Returns the failure's text, if any.
    std::optional<QString> endFileOperation(const std::optional<QString> &failure, const char *fallback, int CloudStore::*busy,
                                            void (CloudStore::*changed)());

    std::vector<CloudService *> m_services;
    LocalStore &m_local;
    Dependencies m_dependencies;
    QString m_activeProviderId;
    QString m_connectingId;
    QSet<QString> m_revoking;
    bool m_isWaitingForBrowser = false;
    bool m_serviceUnavailable = false;
    QString m_error;
    std::optional<QJsonObject> m_config;
    // Whoever waits for the configuration request in flight; empty when none is.
    std::vector<Callback<void>> m_configWaiters;
    std::map<QString, CloudAccount> m_accounts;
    CloudProviderModel m_providers;
    // Operations of one kind may overlap: each flag stays set until the last one ends.
    int m_loadingFiles = 0;
    int m_downloading = 0;
    int m_uploading = 0;
    int m_deleting = 0;
    double m_uploadProgress = -1;
    CloudFileModel m_files;
    QString m_currentPath;
    QString m_currentFolderName;
    QString m_lastCloudPath;
    QString m_lastCloudFileName;
    // The sign-in in flight; answers for an ended one (a cancelled wait's late event) are dropped.
    std::weak_ptr<SignIn> m_signIn;
};

} // namespace vellumora::ui
