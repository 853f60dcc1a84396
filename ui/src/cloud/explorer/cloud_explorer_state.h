#pragma once

#include "cloud/cloud_service.h"

#include <QDateTime>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vellumora::ui {

class CloudStore;
class FileStore;
class Notification;
class TeleprompterStore;
class Translator;

// What the cloud file explorer does: it walks the cloud store's folders and acts on their
// entries. Its own state is only the selection and the deletion being confirmed.
class CloudExplorerState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariantMap selectedFile READ selectedFile NOTIFY selectedFileChanged FINAL)
    Q_PROPERTY(bool deleteDialogOpen READ deleteDialogOpen NOTIFY deleteDialogChanged FINAL)
    Q_PROPERTY(QVariantMap fileToDelete READ fileToDelete NOTIFY deleteDialogChanged FINAL)
    // Empty at the top folder, which the view calls "Home".
    Q_PROPERTY(QString folderName READ folderName NOTIFY folderNameChanged FINAL)
public:
    // Built by QML: the stores come from the UI layer that owns the engine.
    explicit CloudExplorerState(QObject *parent = nullptr);
    ~CloudExplorerState() override;

    const QVariantMap &selectedFile() const { return m_selectedFile; }
    bool deleteDialogOpen() const { return !m_fileToDelete.isEmpty(); }
    const QVariantMap &fileToDelete() const { return m_fileToDelete; }
    QString folderName() const;

    // The view has appeared: the current folder is listed again, once the provider is
    // connected; a switch of provider still running is waited for.
    Q_INVOKABLE void start();
    // Rows are those of the cloud store's listing; records are maps of a file's id, name,
    // path, size, modified and isFolder.
    Q_INVOKABLE QVariantMap entry(int row) const;
    // A folder opens, a file becomes the selection.
    Q_INVOKABLE void openEntry(int row);
    Q_INVOKABLE void goBack();
    // Fetches the file, then asks the view where to keep it (downloadReady).
    Q_INVOKABLE void download(int row);
    Q_INVOKABLE void saveDownload(const QUrl &target);
    // Makes the file the teleprompter's script; scriptOpened once it is.
    Q_INVOKABLE void openScript(const QVariantMap &file);
    Q_INVOKABLE void askDelete(int row);
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void confirmDelete();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void selectedFileChanged();
    void deleteDialogChanged();
    void folderNameChanged();
    void fileSelected(const QVariantMap &file);
    // The content of the file is at hand; the view asks where it goes.
    void downloadReady(const QString &fileName);
    void scriptOpened();

private:
    void bindStore();
    void load(const std::optional<QString> &path, const std::optional<QString> &name);
    void showError(const char *key) const;
    std::optional<CloudFile> fileAt(int row) const;

    CloudStore *m_cloud = nullptr;
    Translator *m_translator = nullptr;
    Notification *m_notification = nullptr;
    TeleprompterStore *m_teleprompter = nullptr;
    FileStore *m_files = nullptr;
    QVariantMap m_selectedFile;
    QVariantMap m_fileToDelete;
    QString m_downloaded;
    bool m_started = false;
};

// How the explorer writes an entry's details, for views.
class CloudFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString formatSize(double bytes);
    Q_INVOKABLE static QString formatDate(const QDateTime &modified, const QString &languageTag);
    Q_INVOKABLE static bool isTextFile(const QString &name);
};

} // namespace vellumora::ui
