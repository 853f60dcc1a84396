/*
 * Keeps the cloud side of the UI in step with a set of provider services: which provider is
 * active, the folder listing, the file operations and the sign-ins. Requests go out to a
 * CloudService or to the injected dependencies and come back through callbacks, which update the
 * shared state, emit the change signals and then call the caller's done. File operations act on
 * the active provider and share one error text and a busy counter for each kind of work. A sign-in
 * runs as a chain of asynchronous steps around one shared SignIn record, so a cancel can end it
 * between any two steps. Callbacks hold the store through a QPointer; once the store is gone they
 * do nothing more to it.
 */
#include "cloud/cloud_store.h"
#include "core/log_categories.h"

#include "cloud/cloud_listing.h"
#include "storage/local_store.h"

#include <QDebug>
#include <QJsonValue>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace vellumora::ui {
namespace {
const QString kActiveKey = QString::fromLatin1(CloudStore::kActiveProviderKey);

// For answers known at once: done is handed to deliverLater() instead of being run here, so early
// exits report by callback just as the real requests do.
template<typename T>
void succeedLater(QObject *context, const Callback<T> &done, T value)
{
    deliverLater(context, [done, value = std::move(value)] { done(Outcome<T>::success(value)); });
}

void succeedLater(QObject *context, const Callback<void> &done)
{
    deliverLater(context, [done] { done(Outcome<void>::success()); });
}

template<typename T>
void failLater(QObject *context, const Callback<T> &done, const QString &error)
{
    deliverLater(context, [done, error] { done(Outcome<T>::failure(error)); });
}

// Drops the value type, so that listings, downloads and plain results can all go through
// endFileOperation(). No value means success; an empty string is still a failure, just one without
// a text.
template<typename T>
std::optional<QString> failureOf(const Outcome<T> &outcome)
{
    return outcome.ok() ? std::nullopt : std::optional<QString>(outcome.error());
}

// A failure may carry an empty text, and an empty m_error means "no error", so a fixed text stands
// in for it.
QString orFallback(const QString &error, const char *fallback)
{
    return error.isEmpty() ? QString::fromLatin1(fallback) : error;
}
} // namespace

// One sign-in in flight. It ends once, whichever comes first: its result, a cancel.
struct CloudStore::SignIn
{
    bool ended = false;
    // Set when the redirect comes in. It may do so before the provider reports the browser as
    // opened, and then the waiting state must not be switched on any more.
    bool redirectArrived = false;
    // Tells a cancel from a success, since a cancel also ends with a successful outcome.
    bool cancelled = false;
    bool serverListening = false; // the callback server waits for this sign-in's browser
    // Set together with serverListening, and read only when that is true.
    CloudService *target = nullptr;
    Callback<void> done;

    // The flag is raised before done runs, so an end() reached from inside the callback is
    // ignored. Later steps of the chain also read it to stop themselves.
    void end(const Outcome<void> &outcome)
    {
        if (ended)
            return;
        ended = true;
        done(outcome);
    }
};

// The services are plain pointers that the store never deletes. The destructor still calls them,
// so they must outlive the store.
CloudStore::CloudStore(std::vector<CloudService *> services, LocalStore &local, Dependencies dependencies, QObject *parent)
      : QObject(parent), m_services(std::move(services)), m_local(local), m_dependencies(std::move(dependencies)), m_providers(this),
        m_files(this)
{
    // Also when a test changes a provider behind the store's back and says so.
    QObject::connect(this, &CloudStore::providersChanged, this, &CloudStore::refreshProviders);
    // The rows carry the active flag, so a changed id makes them stale. The QObject:: prefix is
    // needed because the store's own connect() hides the inherited one.
    QObject::connect(this, &CloudStore::activeProviderIdChanged, this, &CloudStore::refreshProviders);
    refreshProviders();
    for (CloudService *provider : m_services) {
        // This observer captures a bare this, unlike the request callbacks, which is why the
        // destructor has to take it back.
        provider->observeUploads([this](qint64 sent, qint64 total) {
            // The network ends an upload with a report of nothing out of nothing.
            if (isUploading() && total > 0)
                setUploadProgress(double(sent) / double(total));
        });
    }
}

CloudStore::~CloudStore()
{
    // An empty observer replaces the one from the constructor, so a service that lives on cannot
    // report progress to a destroyed store.
    for (CloudService *provider : m_services)
        provider->observeUploads({});
}

void CloudStore::setUploadProgress(double progress)
{
    // qFuzzyCompare() compares relative to the size of its arguments and is of no use around 0.
    // Progress runs from -1 to 1, so adding 2 moves both sides to between 1 and 3: an old 0 and a
    // new 0 are compared as 2 and 2.
    if (qFuzzyCompare(progress + 2, m_uploadProgress + 2))
        return;
    m_uploadProgress = progress;
    emit uploadProgressChanged();
}

// Only passes the wish on. The busy count and the error change later, when the cancelled upload
// answers through its own callback.
void CloudStore::cancelUpload()
{
    if (!isUploading())
        return;
    qCInfo(lcCloud).noquote() << "✋ [CloudStore] Upload cancelled by the user";
    if (CloudService *active = service(m_activeProviderId))
        active->cancelUploads();
}

// Gives null for an id that no service has. Callers use that as their test for "no active
// provider", with the empty id as the usual case.
CloudService *CloudStore::service(const QString &id) const
{
    for (CloudService *candidate : m_services) {
        if (candidate->providerId() == id)
            return candidate;
    }
    return nullptr;
}

// An empty text clears the error. Operations do this as they start, so an old message does not
// outlast a new attempt.
void CloudStore::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void CloudStore::setConnecting(const QString &id)
{
    if (id == m_connectingId)
        return;
    // Taken before the id changes: going from one provider straight to another alters the rows but
    // not isConnecting, so only the rows are refreshed. They are refreshed before the signal, so
    // its receivers find them up to date.
    const bool was = isConnecting();
    m_connectingId = id;
    refreshProviders();
    if (was != isConnecting())
        emit isConnectingChanged();
}

// A set rather than a single id, because revocations of several providers may overlap.
void CloudStore::setRevoking(const QString &id, bool revoking)
{
    if (revoking)
        m_revoking.insert(id);
    else
        m_revoking.remove(id);
    refreshProviders();
}

void CloudStore::setWaitingForBrowser(bool waiting)
{
    if (waiting == m_isWaitingForBrowser)
        return;
    m_isWaitingForBrowser = waiting;
    emit isWaitingForBrowserChanged();
}

CloudProviderRow CloudStore::providerRow(const CloudService &service) const
{
    const QString id = service.providerId();
    // Only a provider the backend names and switches off is not offered.
    const QJsonValue entry = m_config ? m_config->value(QLatin1String("providers")).toObject().value(id) : QJsonValue();
    // Only a literal false counts. With no configuration yet, no entry, or an entry without
    // "enabled", the provider stays on offer; signIn() is stricter and demands a literal true.
    const bool switchedOff = entry.isObject() && entry.toObject().value(QLatin1String("enabled")) == QJsonValue(false);
    // Filled by position, so the order must follow the fields of CloudProviderRow. The last two
    // stay empty unless an account is known.
    CloudProviderRow row{id,
                         service.displayName(),
                         service.iconName(),
                         !switchedOff,
                         service.isConnected(),
                         id == m_activeProviderId,
                         id == m_connectingId,
                         m_revoking.contains(id),
                         {},
                         {}};
    if (const auto account = m_accounts.find(id); account != m_accounts.end()) {
        row.accountName = account->second.name;
        row.accountEmail = account->second.email;
    }
    return row;
}

// Builds all rows anew from the services and the store's state. Anything that a row shows must
// therefore lead here when it changes, directly or through providersChanged.
void CloudStore::refreshProviders()
{
    QList<CloudProviderRow> rows;
    rows.reserve(qsizetype(m_services.size()));
    for (const CloudService *candidate : m_services)
        rows.append(providerRow(*candidate));
    m_providers.update(std::move(rows));
}

// Reads the rows, not m_activeProviderId, so it is as fresh as the last refreshProviders(). The
// map is empty when no row is active.
QVariantMap CloudStore::activeProvider() const
{
    const QList<CloudProviderRow> &rows = m_providers.rows();
    for (int row = 0; row < rows.size(); ++row) {
        if (rows[row].active)
            return m_providers.record(row);
    }
    return {};
}

bool CloudStore::isConnected() const
{
    const CloudService *active = service(m_activeProviderId);
    return active && active->isConnected();
}

// Pass false for remember when the id was just read from local storage. providersChanged goes out
// even for an unchanged id, because a new sign-in to the same provider can change its connection
// state.
void CloudStore::setActive(const QString &id, bool remember)
{
    if (remember)
        m_local.setItem(kActiveKey, id);
    if (id != m_activeProviderId) {
        // Another provider's folder means nothing to this one: its listing starts at the top.
        if (!m_activeProviderId.isEmpty())
            setListing({}, QString(), QString());
        m_activeProviderId = id;
        emit activeProviderIdChanged();
    }
    emit providersChanged();
}

// Drops the active provider from memory and from local storage, but does not touch its
// credentials. Callers that want those gone call the service's disconnect() first.
void CloudStore::forgetActive()
{
    // Must come before the id is cleared, since the id is the key of the account to erase.
    m_accounts.erase(m_activeProviderId);
    m_activeProviderId.clear();
    m_local.removeItem(kActiveKey);
    setListing({}, QString(), QString());
    emit activeProviderIdChanged();
    emit providersChanged();
}

void CloudStore::setListing(QList<CloudFile> files, const QString &path, const QString &folderName)
{
    // The comparison has to happen while m_currentPath still holds the old path; it tells the
    // model whether this is a reload of the same folder or a different one.
    m_files.setFiles(std::move(files), path == m_currentPath);
    if (path != m_currentPath) {
        m_currentPath = path;
        emit currentPathChanged();
    }
    if (folderName != m_currentFolderName) {
        m_currentFolderName = folderName;
        emit currentFolderNameChanged();
    }
}

// Counts overlapping operations and signals only when the work starts or stops. Going from 0 to 1
// emits, 1 to 2 and back to 1 stay silent, and 1 to 0 emits again. Every +1 needs exactly one -1,
// or the busy state never ends.
void CloudStore::countBusy(int CloudStore::*member, void (CloudStore::*changed)(), int step)
{
    const bool was = this->*member > 0;
    this->*member += step;
    if (was != (this->*member > 0))
        emit(this->*changed)();
}

// Common end of the file operations. The error is set before the count drops, so whoever reacts to
// the end of the busy state already finds the message. The returned text is the one shown, with
// the fallback filled in: an empty error from a listing comes back as "Error loading files".
std::optional<QString> CloudStore::endFileOperation(const std::optional<QString> &failure, const char *fallback, int CloudStore::*busy,
                                                    void (CloudStore::*changed)())
{
    if (failure) {
        setError(orFallback(*failure, fallback));
        qCWarning(lcCloud).noquote() << QString::fromLatin1(fallback) + QLatin1Char(':') << m_error;
    }
    countBusy(busy, changed, -1);
    return failure ? std::optional<QString>(m_error) : std::nullopt;
}

// Without a path the current folder is loaded again, which is how uploads and deletions refresh
// the list. A failed load leaves the old listing in place.
void CloudStore::loadFiles(const std::optional<QString> &path, const std::optional<QString> &folderName, Callback<void> done)
{
    CloudService *active = service(m_activeProviderId);
    if (!active) {
        failLater(this, done, QString::fromLatin1(kNoActiveProvider));
        return;
    }
    // Counted only after the provider check. From here on, both ways through the callback have to
    // count down again.
    countBusy(&CloudStore::m_loadingFiles, &CloudStore::isLoadingFilesChanged, 1);
    setError(QString());
    const QString target = path.value_or(m_currentPath);
    QPointer self(this);
    // The provider's id and the target path are captured now, because both may have changed by the
    // time the answer arrives.
    active->listFiles(
        target, [self, provider = m_activeProviderId, target, folderName, done = std::move(done)](const Outcome<QList<CloudFile>> &listed) {
            if (!self)
                return;
            // Another provider, or none, is active now: this folder is not the one to show, and
            // its failure is not the present provider's.
            if (self->m_activeProviderId != provider) {
                // Only the count is taken back. endFileOperation() would also put the failure into
                // the error text.
                self->countBusy(&CloudStore::m_loadingFiles, &CloudStore::isLoadingFilesChanged, -1);
                done(Outcome<void>::failure(QString::fromLatin1(kProviderChanged)));
                return;
            }
            if (listed.ok()) {
                // A reload keeps the name it was opened with; another folder without a name is
                // shown by the last part of its path.
                const QString name = isTopFolder(target)             ? QString()
                                     : folderName                    ? *folderName
                                     : target == self->m_currentPath ? self->m_currentFolderName
                                                                     : QString();
                // The name above was worked out first because it compares the target with
                // m_currentPath, which this call changes.
                self->setListing(listed.value(), target, name);
            }
            const auto failure = self->endFileOperation(failureOf(listed), "Error loading files", &CloudStore::m_loadingFiles,
                                                        &CloudStore::isLoadingFilesChanged);
            done(failure ? Outcome<void>::failure(*failure) : Outcome<void>::success());
        });
}

void CloudStore::navigateToFolder(const QString &path, const std::optional<QString> &folderName, Callback<void> done)
{
    loadFiles(path, folderName, std::move(done));
}

void CloudStore::downloadFile(const QString &path, const std::optional<QString> &fileName, Callback<QString> done)
{
    CloudService *active = service(m_activeProviderId);
    if (!active) {
        failLater(this, done, QString::fromLatin1(kNoActiveProvider));
        return;
    }
    countBusy(&CloudStore::m_downloading, &CloudStore::isDownloadingChanged, 1);
    setError(QString());
    // Recorded when the download starts, not when it succeeds, so a failed download also becomes
    // the last cloud file.
    m_lastCloudPath = path;
    // The part after the last slash: in "docs/report.txt" the slash is at 4, so the name starts at
    // 5 and is "report.txt". With no slash, lastIndexOf() gives -1 and the whole path is taken
    // from 0.
    m_lastCloudFileName = fileName.value_or(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    emit lastCloudFileChanged();
    QPointer self(this);
    active->downloadFile(path, [self, done = std::move(done)](const Outcome<QString> &content) {
        if (!self)
            return;
        const auto failure = self->endFileOperation(failureOf(content), "Error downloading file", &CloudStore::m_downloading,
                                                    &CloudStore::isDownloadingChanged);
        done(failure ? Outcome<QString>::failure(*failure) : content);
    });
}

QString CloudStore::knownRevision(const QString &path) const
{
    const CloudService *active = service(m_activeProviderId);
    return active ? active->knownRevision(path) : QString();
}

// Two steps under one busy count: store the file, then reload the folder. isUploading stays true
// until the reload has answered, and done receives the stored file only if both went well.
void CloudStore::uploadFile(const QString &path, const QString &content, const CloudWrite &write, Callback<CloudFile> done)
{
    CloudService *active = service(m_activeProviderId);
    if (!active) {
        failLater(this, done, QString::fromLatin1(kNoActiveProvider));
        return;
    }
    countBusy(&CloudStore::m_uploading, &CloudStore::isUploadingChanged, 1);
    // -1 lies below every real fraction and replaces the value left by the previous upload until
    // the first usable report comes in.
    setUploadProgress(-1);
    setError(QString());
    QPointer self(this);
    active->uploadFile(path, content, write, [self, done = std::move(done)](const Outcome<CloudFile> &stored) {
        if (!self)
            return;
        const auto finish = [self, done, stored](const Outcome<void> &reloaded) {
            if (!self)
                return;
            const auto failure = self->endFileOperation(failureOf(reloaded), "Error uploading file", &CloudStore::m_uploading,
                                                        &CloudStore::isUploadingChanged);
            // The failure kind is passed along as well as the text, so the caller can tell
            // different reasons for a refused write apart.
            done(failure ? Outcome<CloudFile>::failure(*failure, reloaded.kind()) : stored);
        };
        if (!stored.ok())
            finish(Outcome<void>::failure(stored.error(), stored.kind()));
        else
            self->loadFiles(std::nullopt, std::nullopt, finish);
    });
}

// Built like uploadFile(): isDeleting covers the deletion and the reload after it, and a failed
// deletion skips the reload.
void CloudStore::deleteFile(const QString &id, Callback<void> done)
{
    CloudService *active = service(m_activeProviderId);
    if (!active) {
        failLater(this, done, QString::fromLatin1(kNoActiveProvider));
        return;
    }
    countBusy(&CloudStore::m_deleting, &CloudStore::isDeletingChanged, 1);
    setError(QString());
    QPointer self(this);
    active->deleteFile(id, [self, done = std::move(done)](const Outcome<void> &deleted) {
        if (!self)
            return;
        const auto finish = [self, done](const Outcome<void> &reloaded) {
            if (!self)
                return;
            const auto failure = self->endFileOperation(failureOf(reloaded), "Error deleting file", &CloudStore::m_deleting,
                                                        &CloudStore::isDeletingChanged);
            done(failure ? Outcome<void>::failure(*failure) : Outcome<void>::success());
        };
        if (!deleted.ok())
            finish(deleted);
        else
            self->loadFiles(std::nullopt, std::nullopt, finish);
    });
}

void CloudStore::initialize(Callback<void> done)
{
    const QString stored = m_local.getItem(kActiveKey).value_or(QString());
    // A stored id that matches none of the services is passed over, and the store starts without
    // an active provider. There is no need to write back an id that was just read, hence false.
    if (service(stored))
        setActive(stored, false);
    // Every provider with stored credentials comes back, not only the active one, so that
    // switching to the other needs no new sign-in.
    std::vector<CloudService *> restoring;
    for (CloudService *candidate : m_services) {
        if (candidate->hasInitialize())
            restoring.push_back(candidate);
    }
    QPointer self(this);
    // Runs once, after the last restored provider has answered. With no provider connected it
    // stops there and asks neither for the configuration nor for an account.
    const auto afterLoad = [self, done = std::move(done)] {
        if (!self)
            return;
        emit self->providersChanged();
        const bool inUse = std::any_of(self->m_services.begin(), self->m_services.end(),
                                       [](const CloudService *candidate) { return candidate->isConnected(); });
        if (!inUse) {
            done(Outcome<void>::success());
            return;
        }
        // The account and the configuration side by side; done once both have answered.
        auto pending = std::make_shared<int>(2);
        // Ignores the outcome, so a failed configuration or account request does not hold up the
        // start. The counter is shared because each request gets its own copy of this callback.
        const auto oneDone = [pending, done](const Outcome<void> &) {
            if (--*pending == 0)
                done(Outcome<void>::success());
        };
        self->loadProviderConfig(oneDone);
        self->refreshConnectionStatus(oneDone);
    };
    // With nothing to restore no callback would ever count down, so the next step is started
    // directly.
    if (restoring.empty()) {
        deliverLater(this, afterLoad);
        return;
    }
    // Holds the full number before the first call. If one of two providers answers at once, the
    // count goes from 2 to 1 and still waits for the other.
    auto loading = std::make_shared<size_t>(restoring.size());
    for (CloudService *candidate : restoring) {
        candidate->initialize([loading, afterLoad](const Outcome<void> &) {
            if (--*loading == 0)
                afterLoad();
        });
    }
}

// Requests that overlap are merged: the first caller starts the fetch, and later ones only join
// the list and are answered together with it.
void CloudStore::loadProviderConfig(Callback<void> done)
{
    m_configWaiters.push_back(std::move(done));
    if (m_configWaiters.size() > 1)
        return;
    QPointer self(this);
    m_dependencies.getConfig([self](const Outcome<QJsonObject> &config) {
        if (!self)
            return;
        // On a failure the configuration from an earlier load stays in use.
        if (config.ok()) {
            self->m_config = config.value();
            emit self->providersChanged();
        } else {
            qCWarning(lcCloud).noquote() << "❌ [CloudStore] Failed to load provider configuration:" << config.error();
        }
        // Any answer from the backend, even another kind of error, takes the unavailable state
        // back.
        self->setServiceUnavailable(!config.ok() && config.kind() == FailureKind::Unreachable);
        // The list is emptied before the waiters run. A waiter that asks for the configuration
        // again thus starts a new fetch instead of joining the one that has just ended. All are
        // told success; the failure shows in the log and in serviceUnavailable.
        for (const Callback<void> &waiter : std::exchange(self->m_configWaiters, {}))
            waiter(Outcome<void>::success());
    });
}

void CloudStore::loadProviderConfig()
{
    loadProviderConfig([](const Outcome<void> &) {});
}

// Fetches the account of the active provider. It always reports success, because missing account
// details must not make a sign-in or the start fail.
void CloudStore::refreshConnectionStatus(Callback<void> done)
{
    CloudService *active = service(m_activeProviderId);
    if (!active || !active->isConnected()) {
        succeedLater(this, done);
        return;
    }
    QPointer self(this);
    active->getUserInfo([self, id = m_activeProviderId, done = std::move(done)](const Outcome<CloudAccount> &account) {
        if (!self)
            return;
        // Deactivated while the answer was on its way: its account stays cleared.
        if (account.ok() && id == self->m_activeProviderId) {
            self->m_accounts[id] = account.value();
            emit self->providersChanged();
        } else {
            qCWarning(lcCloud).noquote() << "Error refreshing connection status:" << account.error();
        }
        done(Outcome<void>::success());
    });
}

// The provider is active as soon as this returns; done waits for the account request.
void CloudStore::activateAfterSignIn(const QString &id, Callback<void> done)
{
    setActive(id, true);
    refreshConnectionStatus(std::move(done));
}

// Tries the stored session first and opens a sign-in only when that session is no longer valid.
// Choosing the provider that is already active succeeds without any request.
void CloudStore::setActiveProvider(const QString &id, Callback<void> done)
{
    if (id == m_activeProviderId) {
        succeedLater(this, done);
        return;
    }
    CloudService *target = service(id);
    if (!target) {
        setError(QStringLiteral("Unknown cloud provider: ") + id);
        failLater(this, done, m_error);
        return;
    }
    setConnecting(id);
    setError(QString());
    QPointer self(this);
    target->restoreSession([self, id, done = std::move(done)](const Outcome<bool> &restored) {
        if (!self)
            return;
        const auto finish = [self, done](const Outcome<void> &outcome) {
            if (!self)
                return;
            if (!outcome.ok()) {
                self->setError(orFallback(outcome.error(), "Error switching cloud provider"));
                qCWarning(lcCloud).noquote() << "Error switching cloud provider:" << self->m_error;
            }
            self->setConnecting({});
            done(outcome.ok() ? outcome : Outcome<void>::failure(self->m_error));
        };
        // An error while restoring ends the switch. Only a clean answer of false leads on to a new
        // sign-in.
        if (!restored.ok()) {
            finish(Outcome<void>::failure(restored.error()));
            return;
        }
        if (restored.value()) {
            self->activateAfterSignIn(id, finish);
            return;
        }
        // The stored token no longer works: sign in again, as "Connect" would.
        self->signIn(id, [self, finish](const Outcome<void> &signedIn) {
            if (self && !signedIn.ok())
                self->reportConnectionError(signedIn);
            // Success even after a failed sign-in: its error has been reported just above, and a
            // failure here would set the error text a second time.
            finish(Outcome<void>::success());
        });
    });
}

// An unreachable backend gets the message from the dependencies in place of the raw error text,
// which reportConnectionError() writes to the log.
QString CloudStore::connectionErrorText(const Outcome<void> &failure) const
{
    return failure.kind() == FailureKind::Unreachable ? m_dependencies.unreachableMessage()
                                                      : orFallback(failure.error(), "Error connecting to cloud provider");
}

void CloudStore::setServiceUnavailable(bool unavailable)
{
    if (unavailable == m_serviceUnavailable)
        return;
    m_serviceUnavailable = unavailable;
    emit serviceUnavailableChanged();
}

void CloudStore::reportConnectionError(const Outcome<void> &failure)
{
    if (failure.kind() == FailureKind::Unreachable) {
        qCWarning(lcCloud).noquote() << "The service backend did not answer:" << failure.error();
        setServiceUnavailable(true);
    }
    setError(connectionErrorText(failure));
    qCWarning(lcCloud).noquote() << "Cloud connection error:" << m_error;
}

// A call during a running connection is answered with success and starts nothing. A failed sign-in
// also ends in success for done; the failure itself is found in the error text.
void CloudStore::connect(const QString &id, Callback<void> done)
{
    if (isConnecting()) {
        succeedLater(this, done);
        return;
    }
    setConnecting(id);
    setError(QString());
    QPointer self(this);
    signIn(id, [self, done = std::move(done)](const Outcome<void> &signedIn) {
        if (!self)
            return;
        if (!signedIn.ok())
            self->reportConnectionError(signedIn);
        self->setConnecting({});
        done(Outcome<void>::success());
    });
}

// Chain of checks and requests that leads to one attempt->end(). The callbacks of the pending
// steps own the attempt, while m_signIn and its own done hold it only weakly. A strong pointer in
// done would make the attempt keep itself alive.
void CloudStore::signIn(const QString &id, Callback<void> done)
{
    auto attempt = std::make_shared<SignIn>();
    QPointer self(this);
    attempt->done = [self, attempt = std::weak_ptr<SignIn>(attempt), done = std::move(done)](const Outcome<void> &outcome) {
        if (self) {
            self->setWaitingForBrowser(false);
            const std::shared_ptr<SignIn> ended = attempt.lock();
            // Without a listening server, as on a plain web page or after an early refusal, there
            // is no callback wait to close.
            if (ended && ended->serverListening) {
                ended->target->signInEnded();
                // cancelled is tested first because a cancel arrives with a successful outcome and
                // would otherwise count as Succeeded.
                const SignInEnd end = ended->cancelled ? SignInEnd::Cancelled : outcome.ok() ? SignInEnd::Succeeded : SignInEnd::Failed;
                self->m_dependencies.finishOAuthCallback(end, outcome.ok() ? QString() : self->connectionErrorText(outcome));
            }
        }
        done(outcome);
    };
    m_signIn = attempt;
    CloudService *target = service(id);
    if (!target) {
        // Ends through the attempt instead of calling done directly, so a cancel that comes first
        // still wins and done runs only once.
        deliverLater(this, [attempt, id] {
            attempt->end(Outcome<void>::failure(QStringLiteral("Provider %1 is not enabled on the backend").arg(id)));
        });
        return;
    }
    m_dependencies.ensureValidCertificateAndConfig([self, attempt, id, target](const Outcome<CertificateAndConfig> &gate) {
        // Repeated in every later step: a cancel may have ended the attempt while the request was
        // under way, and its late answer must change nothing.
        if (!self || attempt->ended)
            return;
        if (!gate.ok()) {
            attempt->end(Outcome<void>::failure(gate.error(), gate.kind()));
            return;
        }
        if (const CertificateStatus &status = gate.value().certStatus; !status.isValid) {
            // The unreachable state is carried over as the failure kind, since
            // connectionErrorText() and reportConnectionError() decide by kind and not by text.
            attempt->end(Outcome<void>::failure(QStringLiteral("Certificate required: ") + CertificateValidator::getStatusMessage(status),
                                                status.backendUnreachable ? FailureKind::Unreachable : FailureKind::Other));
            return;
        }
        self->m_config = gate.value().providerConfig;
        emit self->providersChanged();
        const QJsonValue entry = self->m_config->value(QLatin1String("providers")).toObject().value(id);
        // Anything but a literal true refuses the sign-in, so an entry without "enabled" is listed
        // by providerRow() but turned away here.
        if (entry.toObject().value(QLatin1String("enabled")) != QJsonValue(true)) {
            attempt->end(Outcome<void>::failure(QStringLiteral("Provider %1 is not enabled on the backend").arg(id)));
            return;
        }
        // Inside a host the redirect comes back to a local callback server. Otherwise the attempt
        // ends as soon as the provider reports the page as opened, and handleOAuthCallback() does
        // the activation.
        self->m_dependencies.isHostAvailable([self, attempt, id, target](bool inHost) {
            if (!self || attempt->ended)
                return;
            if (inHost) {
                self->signInThroughHost(id, *target, attempt);
                return;
            }
            // A plain web page leaves for the provider; its callback page completes the sign-in.
            target->connect([attempt](const Outcome<void> &opened) { attempt->end(opened); });
        });
    });
}

// The order matters: start the server, tell the provider its port, listen for the redirect, and
// only then open the browser.
void CloudStore::signInThroughHost(const QString &id, CloudService &target, const std::shared_ptr<SignIn> &attempt)
{
    QPointer self(this);
    // Port 0 means that the provider accepts whichever port is free. A provider with a fixed port
    // can find it taken, and then gets its own message below.
    const bool anyPort = target.callbackPort() == 0;
    m_dependencies.startOAuthCallbackServer(anyPort, [self, id, &target, attempt](const Outcome<quint16> &started) {
        if (!self || attempt->ended)
            return;
        if (!started.ok()) {
            qCWarning(lcCloud).noquote() << "The OAuth callback server cannot listen:" << started.error();
            attempt->end(Outcome<void>::failure(target.callbackPort() == 0
                                                    ? started.error()
                                                    : self->m_dependencies.portTakenMessage(target.displayName(), target.callbackPort())));
            return;
        }
        // From here on the end of the attempt must also close the server side, which its done
        // callback does when it sees this flag.
        attempt->serverListening = true;
        attempt->target = &target;
        // The port the server really got, which may differ from callbackPort() when any port was
        // allowed. The provider needs it before connect() below.
        target.useCallbackPort(started.value());
        // Listening before the browser opens, so that no redirect arrives unobserved.
        self->m_dependencies.listenForOAuthCallback([self, id, &target, attempt](const Outcome<OAuthCallbackPayload> &redirect) {
            if (!self || attempt->ended)
                return;
            attempt->redirectArrived = true;
            self->setWaitingForBrowser(false);
            if (!redirect.ok()) {
                attempt->end(Outcome<void>::failure(redirect.error()));
                return;
            }
            target.handleOAuthCallback(redirect.value().code, redirect.value().state, [self, id, attempt](const Outcome<void> &completed) {
                if (!self || attempt->ended)
                    return;
                if (!completed.ok()) {
                    attempt->end(completed);
                    return;
                }
                // The account request does not affect the result: once the provider has accepted
                // the code, the sign-in counts as successful.
                self->activateAfterSignIn(id, [attempt](const Outcome<void> &) { attempt->end(Outcome<void>::success()); });
            });
        });
        target.connect([self, attempt](const Outcome<void> &opened) {
            if (!self || attempt->ended)
                return;
            if (!opened.ok()) {
                attempt->end(opened); // the wait is left to its timer; its answer finds this sign-in ended
                return;
            }
            // A quick redirect can overtake this answer. Switching the waiting state on then would
            // leave it on after the browser's part is over.
            if (!attempt->redirectArrived)
                self->setWaitingForBrowser(true);
        });
    });
}

void CloudStore::cancelSignIn()
{
    const std::shared_ptr<SignIn> attempt = m_signIn.lock();
    if (!attempt || attempt->ended)
        return;
    qCInfo(lcCloud).noquote() << "🚫 [CloudStore] Sign-in cancelled";
    // Has to be set before end(), whose callback reads it to choose SignInEnd::Cancelled.
    attempt->cancelled = true;
    attempt->end(Outcome<void>::success()); // a cancel is no failure: no alert
    // Comes after end(), so that an answer from the stopped wait finds the attempt ended and is
    // ignored.
    m_dependencies.cancelOAuthWait();
}

// Completes a sign-in from a code and state handed in from outside, with no SignIn record
// involved. An empty id stands for the active provider.
void CloudStore::handleOAuthCallback(const QString &code, const QString &state, const QString &id, Callback<void> done)
{
    const QString targetId = id.isEmpty() ? m_activeProviderId : id;
    CloudService *target = service(targetId);
    if (!target) {
        failLater(this, done, QStringLiteral("No provider specified for OAuth callback"));
        return;
    }
    setConnecting(targetId);
    setError(QString());
    QPointer self(this);
    const auto finish = [self, done](const Outcome<void> &outcome) {
        if (!self)
            return;
        if (!outcome.ok()) {
            self->setError(orFallback(outcome.error(), "Error completing authentication"));
            qCWarning(lcCloud).noquote() << "OAuth callback error:" << self->m_error;
        }
        self->setConnecting({});
        done(outcome.ok() ? outcome : Outcome<void>::failure(self->m_error));
    };
    target->handleOAuthCallback(code, state, [self, targetId, finish](const Outcome<void> &completed) {
        if (!self)
            return;
        if (!completed.ok()) {
            finish(completed);
            return;
        }
        self->activateAfterSignIn(targetId, finish);
    });
}

// Takes the active provider out of use and, on request, signs it out. A failed sign-out is shown
// as an error, yet the provider is deactivated all the same and done gets success.
void CloudStore::disconnect(bool clearCredentials, Callback<void> done)
{
    CloudService *active = service(m_activeProviderId);
    if (!active) {
        succeedLater(this, done);
        return;
    }
    QPointer self(this);
    const auto deactivate = [self, done](const Outcome<void> &signedOut) {
        if (!self)
            return;
        if (!signedOut.ok())
            self->setError(orFallback(signedOut.error(), "Error disconnecting"));
        self->forgetActive();
        done(Outcome<void>::success());
    };
    if (clearCredentials)
        active->disconnect(deactivate);
    else
        deactivate(Outcome<void>::success()); // the credentials stay: "Set as active" needs no sign-in
}

// Unlike disconnect(), this works on any provider, active or not, and passes a failure on to done.
void CloudStore::revokeProvider(const QString &id, Callback<void> done)
{
    CloudService *target = service(id);
    if (!target) {
        setError(QStringLiteral("Unknown cloud provider: ") + id);
        failLater(this, done, m_error);
        return;
    }
    setRevoking(id, true);
    QPointer self(this);
    target->disconnect([self, id, target, done = std::move(done)](const Outcome<void> &revoked) {
        if (!self)
            return;
        // Taken back before the outcome is looked at, so that success and failure both end the
        // revoking state. What decides about deactivation is whether the service is still
        // connected, not whether the call succeeded.
        self->setRevoking(id, false);
        // A provider that could not be told is signed out here all the same.
        if (id == self->m_activeProviderId && !target->isConnected())
            self->forgetActive();
        else
            emit self->providersChanged();
        if (!revoked.ok()) {
            self->setError(orFallback(revoked.error(), "Error revoking provider access"));
            qCWarning(lcCloud).noquote() << "Error revoking provider access:" << self->m_error;
            done(Outcome<void>::failure(self->m_error));
            return;
        }
        done(Outcome<void>::success());
    });
}

// The accounts and the active provider are dropped at once, without waiting; only done waits until
// every service has answered. Failures of single services are not reported.
void CloudStore::signOutAll(Callback<void> done)
{
    if (m_services.empty()) {
        succeedLater(this, done);
        return;
    }
    // Set to the full number before the loop, so a service that answers at once cannot finish the
    // count early. The empty case is handled above because nothing would count down.
    auto pending = std::make_shared<size_t>(m_services.size());
    QPointer self(this);
    const auto oneDone = [self, pending, done = std::move(done)](const Outcome<void> &) {
        if (--*pending == 0 && self)
            done(Outcome<void>::success());
    };
    for (CloudService *candidate : m_services)
        candidate->disconnect(oneDone);
    m_accounts.clear();
    if (!m_activeProviderId.isEmpty())
        forgetActive();
    else
        emit providersChanged();
}

// This and the methods below take no callback. Their results reach the user through the provider
// rows and the error text.
void CloudStore::connectProvider(const QString &id)
{
    connect(id, [](const Outcome<void> &) {});
}

void CloudStore::activateProvider(const QString &id)
{
    setActiveProvider(id, [](const Outcome<void> &) {});
}

// Passing false keeps the credentials, so activateProvider() can try the stored session later.
void CloudStore::deactivate()
{
    disconnect(false, [](const Outcome<void> &) {});
}

void CloudStore::revoke(const QString &id)
{
    revokeProvider(id, [](const Outcome<void> &) {});
}

} // namespace vellumora::ui
