/*
 * Lets a QML view browse the cloud store's current folder and open, download or delete its entries
 * by row number. The listing stays in CloudStore; this object reads rows from it and keeps copies
 * of the records it acts on. QML must finish building the object, which fetches the stores, before
 * start lists the first folder. Answers from the store come back later and are checked against a
 * QPointer, since the view may be gone by then.
 */
#include "cloud/explorer/cloud_explorer_state.h"
#include "core/log_categories.h"

#include "cloud/cloud_listing.h"
#include "cloud/cloud_script_loader.h"
#include "files/file_system.h"
#include "i18n/translator.h"
#include "core/notification.h"
#include "core/ui_services.h"
#include "cloud/cloud_store.h"

#include <QDebug>
#include <QPointer>

namespace vellumora::ui {

CloudExplorerState::CloudExplorerState(QObject *parent) : QObject(parent) {}

CloudExplorerState::~CloudExplorerState() = default;

// The store pointers are null until QML calls this. Methods such as start, openEntry and goBack
// use them without a check, so they must not run earlier.
void CloudExplorerState::componentComplete()
{
    UiServices *root = UiServices::of(this);
    m_cloud = root->cloudStore();
    m_translator = root->translator();
    m_notification = root->notification();
    m_teleprompter = root->teleprompterStore();
    m_files = root->fileStore();
    bindStore();
    // Bindings that read folderName too early got an empty string; this makes them read it again.
    emit folderNameChanged();
}

void CloudExplorerState::bindStore()
{
    // The name shown is worked out from both path and folder name, so a change of either must
    // refresh it.
    connect(m_cloud, &CloudStore::currentPathChanged, this, &CloudExplorerState::folderNameChanged);
    connect(m_cloud, &CloudStore::currentFolderNameChanged, this, &CloudExplorerState::folderNameChanged);
}

QString CloudExplorerState::folderName() const
{
    // Bindings read it before the engine has handed over the store.
    if (!m_cloud)
        return {};
    return folderChipName(m_cloud->currentPath(), m_cloud->currentFolderName());
}

void CloudExplorerState::showError(const char *key) const
{
    m_notification->showError(m_translator->t(QString::fromLatin1(key)));
}

// Only failure is handled here; on success the view finds the new rows in the store.
void CloudExplorerState::load(const std::optional<QString> &path, const std::optional<QString> &name)
{
    QPointer self(this);
    m_cloud->loadFiles(path, name, [self](const Outcome<void> &loaded) {
        if (self && !loaded.ok())
            self->showError("errors.services.cloud.listFilesFailed");
    });
}

void CloudExplorerState::start()
{
    // Never reset, so the first listing is started once per object, however often the view
    // appears.
    if (m_started)
        return;
    m_started = true;
    if (!m_cloud->isConnecting()) {
        if (m_cloud->isConnected())
            load(std::nullopt, std::nullopt);
        return;
    }
    // Chosen in the editor's sheet, the provider may still be becoming the active one.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(m_cloud, &CloudStore::isConnectingChanged, this, [this, waiting] {
        // The signal also fires when connecting begins, so the wait goes on until the store has
        // settled. The connection is shared with the lambda because its handle exists only after
        // connect returns.
        if (m_cloud->isConnecting())
            return;
        // Without this, each later switch of provider would trigger another listing from here.
        disconnect(*waiting);
        if (m_cloud->isConnected())
            load(std::nullopt, std::nullopt);
    });
}

std::optional<CloudFile> CloudExplorerState::fileAt(int row) const
{
    const QList<CloudFile> &files = m_cloud->currentFiles();
    // With three files, rows 0 to 2 are valid and row 3 or -1 gives nothing. The result is a copy,
    // so it stays usable when the listing is replaced.
    if (row < 0 || row >= files.size())
        return std::nullopt;
    return files.at(row);
}

QVariantMap CloudExplorerState::entry(int row) const
{
    const std::optional<CloudFile> file = fileAt(row);
    return file ? cloudFileToVariant(*file) : QVariantMap();
}

void CloudExplorerState::openEntry(int row)
{
    const std::optional<CloudFile> file = fileAt(row);
    if (!file)
        return;
    // Opening a folder leaves the current selection as it was.
    if (file->isFolder) {
        load(file->path, file->name);
        return;
    }
    // Set before either signal, so a handler that reads selectedFile already sees the new file.
    m_selectedFile = cloudFileToVariant(*file);
    emit selectedFileChanged();
    emit fileSelected(m_selectedFile);
}

void CloudExplorerState::goBack()
{
    load(parentFolderPath(m_cloud->activeProviderId(), m_cloud->currentPath()), std::nullopt);
}

void CloudExplorerState::download(int row)
{
    const std::optional<CloudFile> entry = fileAt(row);
    if (!entry)
        return;
    QPointer self(this);
    // The name is copied into the callback because the local entry is gone when the answer
    // arrives.
    m_cloud->downloadFile(entry->path, entry->name, [self, name = entry->name](const Outcome<QString> &content) {
        if (!self)
            return;
        if (!content.ok()) {
            self->showError("errors.services.cloud.downloadFailed");
            return;
        }
        // Stored before the signal, so a handler may call saveDownload straight away.
        self->m_downloaded = content.value();
        emit self->downloadReady(name);
    });
}

void CloudExplorerState::saveDownload(const QUrl &target)
{
    // A file URL becomes a plain path; a URL of another scheme is passed on as its full text.
    const QString path = target.isLocalFile() ? target.toLocalFile() : target.toString();
    QPointer self(this);
    // Moves the text out of m_downloaded, so one download serves one save and is not held in
    // memory afterwards.
    writeTextFileAsync(path, std::exchange(m_downloaded, QString()), this, [self](std::optional<QString> error) {
        if (!self || !error)
            return;
        qCWarning(lcCloud).noquote() << "Error saving a downloaded file:" << *error;
        self->showError("errors.services.file.writeFailed");
    });
}

void CloudExplorerState::openScript(const QVariantMap &file)
{
    loadCloudScript({*m_cloud, *m_teleprompter, *m_files, *m_notification, *m_translator}, cloudFileFromVariant(file), this,
                    [this](const QString &) { emit scriptOpened(); });
}

void CloudExplorerState::askDelete(int row)
{
    const std::optional<CloudFile> file = fileAt(row);
    if (!file)
        return;
    // Keeps the record, not the row: a refreshed listing may put another file there. A non-empty
    // map also means the dialog is open.
    m_fileToDelete = cloudFileToVariant(*file);
    emit deleteDialogChanged();
}

void CloudExplorerState::cancelDelete()
{
    // Once the deletion is running, the dialog can no longer be dismissed.
    if (m_fileToDelete.isEmpty() || m_cloud->isDeleting())
        return;
    m_fileToDelete.clear();
    emit deleteDialogChanged();
}

void CloudExplorerState::confirmDelete()
{
    // A second confirmation during a running deletion sends no second request.
    if (m_fileToDelete.isEmpty() || m_cloud->isDeleting())
        return;
    QPointer self(this);
    m_cloud->deleteFile(cloudFileFromVariant(m_fileToDelete).id, [self](const Outcome<void> &deleted) {
        if (!self)
            return;
        if (!deleted.ok()) {
            // The record is kept on failure, so the dialog stays open and the deletion can be
            // tried again.
            self->showError("errors.services.cloud.deleteFailed");
            return;
        }
        self->m_fileToDelete.clear();
        emit self->deleteDialogChanged();
    });
}

QString CloudFormat::formatSize(double bytes)
{
    // QML numbers arrive as doubles; the cast drops the fraction, so 1536.9 is formatted as 1536
    // bytes.
    return formatFileSize(qint64(bytes));
}

QString CloudFormat::formatDate(const QDateTime &modified, const QString &languageTag)
{
    return formatFileDate(modified, languageTag);
}

bool CloudFormat::isTextFile(const QString &name)
{
    return isTextFileName(name);
}

} // namespace vellumora::ui
