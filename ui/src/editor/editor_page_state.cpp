#include "editor/editor_page_state.h"
#include "core/log_categories.h"

#include "core/ui_services.h"
#include "core/router.h"
#include "cloud/cloud_listing.h"
#include "cloud/cloud_script_loader.h"
#include "files/file_system.h"
#include "host_api/host_api.h"
#include "i18n/translator.h"
#include "core/notification.h"
#include "cloud/cloud_store.h"
#include "files/file_store.h"
#include "prompter/teleprompter_store.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

namespace vellumora::ui {
namespace {
QString localPath(const QUrl &file)
{
    return file.isLocalFile() ? file.toLocalFile() : file.toString();
}
} // namespace

EditorPageState::EditorPageState(QObject *parent) : QObject(parent) {}

EditorPageState::EditorPageState(Services services, QObject *parent)
      : QObject(parent), m_teleprompter(&services.teleprompter), m_files(&services.files), m_router(&services.router),
        m_translator(&services.translator), m_notification(&services.notification), m_host(&services.host), m_cloud(&services.cloud)
{
    bindStores();
}

EditorPageState::~EditorPageState() = default;

void EditorPageState::componentComplete()
{
    if (m_teleprompter)
        return;
    UiServices *root = UiServices::of(this);
    m_teleprompter = root->teleprompterStore();
    m_files = root->fileStore();
    m_router = root->router();
    m_translator = root->translator();
    m_notification = root->notification();
    m_host = &root->hostApi();
    m_cloud = root->cloudStore();
    bindStores();
}

void EditorPageState::bindStores()
{
    setWorkingCopy(t("editor.defaultContent"));
    // A script changed elsewhere while the editor shows replaces the working copy.
    connect(m_teleprompter, &TeleprompterStore::contentRawChanged, this, [this] { setWorkingCopy(m_teleprompter->scriptForEditing()); });
}

QString EditorPageState::t(const char *key) const
{
    return m_translator->t(QString::fromLatin1(key));
}

void EditorPageState::setWorkingCopy(const QString &text)
{
    if (text == m_workingCopy)
        return;
    m_workingCopy = text;
    emit workingCopyChanged();
}

void EditorPageState::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void EditorPageState::start()
{
    auto started = [self = QPointer<EditorPageState>(this)] {
        if (!self)
            return;
        // A held-back script opens here, so the user can mend it or save it elsewhere.
        if (const QString &script = self->m_teleprompter->scriptForEditing(); !script.trimmed().isEmpty())
            self->setWorkingCopy(script);
        if (UiServices *services = UiServices::of(self))
            services->notifyPageStarted();
    };
    // Opened first, as with --route /edit: the stored script has not been read yet.
    if (m_teleprompter->contentRaw().isEmpty())
        m_teleprompter->loadContent(started);
    else
        started();
}

void EditorPageState::newFile()
{
    setWorkingCopy(QString());
    m_files->createNew();
    emit focusRequested();
}

void EditorPageState::openLocal(const QUrl &file)
{
    const QString path = localPath(file);
    readTextFileAsync(path, this, [this, path](TextReadResult result) {
        if (!result.error.isEmpty()) {
            qCWarning(lcEditor).noquote() << "Error reading file:" << result.error;
            m_notification->showError(t("errors.services.file.readFailed"));
            return;
        }
        if (result.refusal != ScriptRefusal::None) {
            m_notification->showError(m_translator->t(scriptRefusalMessageKey(result.refusal)));
            return;
        }
        setWorkingCopy(result.text);
        m_teleprompter->importContent(result.text);
        m_files->setFileHandle(QString(), QFileInfo(path).fileName());
        m_notification->showSuccess(t("messages.services.file.loaded"));
    });
}

void EditorPageState::prepareSave()
{
    m_suggestedFileName
        = m_files->hasCurrentFile() && !m_files->currentFileName().isEmpty() ? m_files->currentFileName() : QStringLiteral("script.md");
    emit suggestedFileNameChanged();
}

void EditorPageState::saveLocal(const QUrl &file)
{
    if (m_saving)
        return;
    setSaving(true);
    const QString path = localPath(file);
    const QString text = m_workingCopy;
    writeTextFileAsync(path, text, this, [this, path, text](std::optional<QString> error) {
        setSaving(false);
        if (error) {
            qCWarning(lcEditor).noquote() << "Error saving file:" << *error;
            m_notification->showError(t("errors.services.file.writeFailed"));
            return;
        }
        m_teleprompter->setContent(text);
        m_files->setFileHandle(path, QFileInfo(path).fileName());
        m_notification->showSuccess(t("messages.services.file.saved"));
    });
}

void EditorPageState::openCloud(const QVariantMap &file)
{
    loadCloudScript({*m_cloud, *m_teleprompter, *m_files, *m_notification, *m_translator}, cloudFileFromVariant(file), this,
                    [this](const QString &text) { setWorkingCopy(text); });
}

void EditorPageState::saveCloud(const QString &fileName)
{
    if (m_saving)
        return;
    setSaving(true);
    const QString name = ensureMarkdownExtension(fileName);
    const QString text = m_workingCopy;
    QPointer self(this);
    m_cloud->uploadFile(uploadPath(m_cloud->activeProviderId(), m_cloud->currentPath(), name), text,
                        [self, name, text](const Outcome<CloudFile> &stored) {
                            if (!self)
                                return;
                            self->setSaving(false);
                            if (!stored.ok()) {
                                self->m_notification->showError(self->t("errors.services.cloud.uploadFailed"));
                                return;
                            }
                            self->m_teleprompter->setContent(text);
                            self->m_files->setFileHandle(QString(), name);
                            self->m_notification->showSuccess(self->t("messages.services.file.saved"));
                        });
}

void EditorPageState::openMarkdownHelp()
{
    // The page may be gone when the answer comes; the notification service outlives it.
    QPointer<Notification> notification(m_notification);
    const QString failure = t("editor.errorOpeningHelp");
    m_host->openUrl(QString::fromLatin1(kMarkdownGuide), [notification, failure](const Outcome<void> &outcome) {
        if (outcome.ok() || !notification)
            return;
        qCWarning(lcEditor).noquote() << "Error opening Markdown help:" << outcome.error();
        notification->showError(failure);
    });
}

void EditorPageState::close()
{
    m_router->navigate(QStringLiteral("/"));
}

} // namespace vellumora::ui
