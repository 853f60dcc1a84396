/*
 * Runs the editor page around two texts, the working copy and the text last loaded or saved; their
 * difference decides whether an action goes ahead or asks first, and whether a draft is kept.
 * Actions go through request(), which performs them or leaves them in m_pending until the user
 * answers. Saves work on a snapshot of the text and end in saved(), saveFailed() or
 * uploadFailed(), which take the waiting action up again or drop it. The stores must be bound, by
 * the constructor or by componentComplete(), before start() or a save is called.
 */
#include "editor/editor_page_state.h"
#include "core/log_categories.h"

#include "core/quit_guard.h"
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
#include "prompter/script_words.h"
#include "prompter/teleprompter_store.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStandardPaths>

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
        m_translator(&services.translator), m_notification(&services.notification), m_host(&services.host), m_cloud(&services.cloud),
        m_draft(&services.draft), m_quitGuard(&services.quitGuard)
{
    bindStores();
}

EditorPageState::~EditorPageState()
{
    // The hold's callback captures this page, so it has to go with it. The guard is null when the
    // page was built without services and not completed.
    if (m_quitGuard)
        m_quitGuard->releaseHold(this);
}

void EditorPageState::componentComplete()
{
    // A page given its services in the constructor is bound already; binding again would connect
    // the signals twice.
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
    m_draft = root->editorDraft();
    m_quitGuard = root->quitGuard();
    bindStores();
}

void EditorPageState::bindStores()
{
    // Sets both texts, so an untouched page starts out unchanged.
    loadText(t("editor.defaultContent"));
    // A script changed elsewhere while the editor shows replaces the working copy.
    connect(m_teleprompter, &TeleprompterStore::contentRawChanged, this, [this] {
        if (m_writingScript)
            return;
        loadText(m_teleprompter->scriptForEditing());
    });
    connect(m_files, &FileStore::currentFileChanged, this, &EditorPageState::scriptFolderChanged);
    // Closing the window while there are changes asks first, as closing the editor does.
    m_quitGuard->setHold(this, [this] {
        // False raises no objection to closing. With changes, the question goes up and true holds
        // the window; quitting then comes from perform() once the user has answered.
        if (!changed())
            return false;
        request(Action::Quit);
        return true;
    });
}

QString EditorPageState::t(const char *key) const
{
    return m_translator->t(QString::fromLatin1(key));
}

void EditorPageState::setWorkingCopy(const QString &text)
{
    if (text == m_workingCopy)
        return;
    // Read before the assignment, since changed() compares the fields as they are. With "ab"
    // saved, typing "abc" sends changedChanged, "abcd" does not, and going back to "ab" sends it
    // again.
    const bool wasChanged = changed();
    m_workingCopy = text;
    m_wordCount = ScriptWords::count(text);
    emit workingCopyChanged();
    if (changed() != wasChanged)
        emit changedChanged();
    updateDraft();
}

void EditorPageState::loadText(const QString &text)
{
    setUnsentUpload(false);
    // Both at once: in between, the copy would look changed and be kept as a draft.
    const bool wasChanged = changed();
    m_savedText = text;
    if (text != m_workingCopy) {
        m_workingCopy = text;
        m_wordCount = ScriptWords::count(text);
        emit workingCopyChanged();
    }
    // The two texts are equal after the assignments, so the flag can only have gone from true to
    // false.
    if (wasChanged)
        emit changedChanged();
    updateDraft();
}

void EditorPageState::setSavedText(const QString &text)
{
    if (text == m_savedText)
        return;
    const bool wasChanged = changed();
    m_savedText = text;
    if (changed() != wasChanged)
        emit changedChanged();
    updateDraft();
}

void EditorPageState::updateDraft()
{
    // An offered draft stays on disk, untouched, until the user answers.
    if (!m_draft || m_offeredDraft)
        return;
    if (changed()) {
        m_draft->keep({m_workingCopy, m_files->currentFileName(), m_files->currentFileHandle(), m_files->currentFileProvider(),
                       m_files->currentFileRevision()});
        // Marks the draft as this page's own. Without the mark, loading the script in start()
        // would delete the draft an earlier run left, before offerDraft() could read it.
        m_draftKept = true;
    } else if (m_draftKept) {
        m_draft->discard();
        m_draftKept = false;
    }
}

int EditorPageState::draftWordCount() const
{
    return m_offeredDraft ? ScriptWords::count(m_offeredDraft->text) : 0;
}

QUrl EditorPageState::scriptFolder() const
{
    // Bindings may ask before QML has handed the page its stores.
    const QString handle = m_files ? m_files->currentFileHandle() : QString();
    // A cloud file's handle is no path on this machine, so only a file without a provider gives
    // its folder: /docs/talk.md gives /docs.
    if (!handle.isEmpty() && m_files->currentFileProvider().isEmpty())
        return QUrl::fromLocalFile(QFileInfo(handle).absolutePath());
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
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
    // loadContent() may call this after the page has gone, hence the QPointer.
    auto started = [self = QPointer<EditorPageState>(this)] {
        if (!self)
            return;
        // A held-back script opens here, so the user can mend it or save it elsewhere.
        if (const QString &script = self->m_teleprompter->scriptForEditing(); !script.trimmed().isEmpty()) {
            self->loadText(script);
        }
        // Comes after loadText(), because the draft is compared with the loaded text.
        self->offerDraft();
        if (UiServices *services = UiServices::of(self))
            services->notifyPageStarted();
    };
    // Opened first, as with --route /edit: the stored script has not been read yet.
    if (m_teleprompter->contentRaw().isEmpty())
        m_teleprompter->loadContent(started);
    else
        started();
}

void EditorPageState::offerDraft()
{
    QPointer self(this);
    m_draft->load([self](std::optional<EditorDraft::Draft> draft) {
        if (!self || !draft)
            return;
        // Typed since the page started, or the same text as loaded: the draft is not needed.
        if (self->changed() || draft->text == self->m_workingCopy) {
            // With changes the stored draft is left alone: the text typed since goes under the
            // same key.
            if (!self->changed())
                self->m_draft->discard();
            return;
        }
        self->m_offeredDraft = std::move(draft);
        emit self->draftOfferedChanged();
    });
}

void EditorPageState::restoreDraft()
{
    if (!m_offeredDraft)
        return;
    // Taken out before the text is set, because updateDraft() does nothing while an offer stands
    // and the restored text would not be kept.
    const EditorDraft::Draft draft = *std::exchange(m_offeredDraft, std::nullopt);
    emit draftOfferedChanged();
    // The file comes before the text, since setWorkingCopy() passes the current file's name,
    // handle and revision on with the new draft. A cloud draft brings back the revision it was
    // read at, which saveInPlace() then updates from.
    if (draft.fileName.isEmpty())
        m_files->createNew();
    else if (draft.fileProvider.isEmpty())
        m_files->setFileHandle(draft.fileHandle, draft.fileName);
    else
        m_files->setCloudFile(draft.fileProvider, draft.fileHandle, draft.fileName, draft.fileRevision);
    setWorkingCopy(draft.text);
    emit focusRequested();
}

void EditorPageState::discardDraft()
{
    if (!m_offeredDraft)
        return;
    m_offeredDraft.reset();
    m_draft->discard();
    emit draftOfferedChanged();
}

void EditorPageState::request(Action action)
{
    if (!changed()) {
        // Clears m_pending as well, so that a later save does not run an action that has been
        // performed here.
        setAsking(Action::None, false);
        perform(action);
        return;
    }
    setAsking(action, true);
}

void EditorPageState::setAsking(Action pending, bool asking)
{
    // askingFor() combines both fields: going from Close and asking to Close and not asking sends
    // the signal, yet Close still waits for the save.
    const Action before = askingFor();
    m_pending = pending;
    m_asking = asking;
    if (askingFor() != before)
        emit askingForChanged();
}

void EditorPageState::perform(Action action)
{
    switch (action) {
    case Action::None:
        break;
    case Action::Close:
        m_router->navigate(QStringLiteral("/"));
        break;
    case Action::New:
        m_files->createNew();
        loadText(QString());
        emit focusRequested();
        break;
    case Action::Open:
        emit openRequested();
        break;
    case Action::Quit:
        m_quitGuard->quit();
        break;
    }
}

void EditorPageState::newFile()
{
    request(Action::New);
}

void EditorPageState::openFile()
{
    request(Action::Open);
}

void EditorPageState::close()
{
    request(Action::Close);
}

void EditorPageState::saveChanges()
{
    if (!m_asking)
        return;
    // Closes the question but leaves the action in m_pending, where saved() finds it.
    setAsking(m_pending, false);
    // A save already running goes on with the action once it ends.
    if (m_saving || saveInPlace())
        return;
    // There is no file to save to. The action goes on waiting until the chosen place comes in
    // through saveLocal() or saveCloud().
    emit saveAsRequested();
}

void EditorPageState::discardChanges()
{
    if (!m_asking)
        return;
    // Copied first, as setAsking() clears m_pending.
    const Action action = m_pending;
    setAsking(Action::None, false);
    m_draft->discard();
    m_draftKept = false;
    setUnsentUpload(false);
    perform(action);
}

void EditorPageState::keepDraft()
{
    if (!m_asking)
        return;
    const Action action = m_pending;
    setAsking(Action::None, false);
    // The action may be Quit, so a draft still in its delay is written before it runs.
    m_draft->writeNow();
    // The kept draft is no longer this page's to throw away when the text changes.
    m_draftKept = false;
    setUnsentUpload(false);
    perform(action);
}

void EditorPageState::setUnsentUpload(bool unsent)
{
    if (unsent == m_unsentUpload)
        return;
    m_unsentUpload = unsent;
    emit unsentUploadChanged();
}

void EditorPageState::setSaveQuestion(SaveQuestion question, const QString &path, const QString &name)
{
    m_questionPath = path;
    m_questionName = name;
    m_saveQuestion = question;
    emit saveQuestionChanged();
}

void EditorPageState::replaceExisting()
{
    if (m_saveQuestion != SaveQuestion::ReplaceExisting)
        return;
    // Copies, because setSaveQuestion() overwrites both members and the upload needs them
    // afterwards.
    const QString path = m_questionPath;
    const QString name = m_questionName;
    setSaveQuestion(SaveQuestion::NoQuestion, {}, {});
    upload(path, name, {CloudWrite::Mode::Replace, {}});
}

void EditorPageState::saveUnderAnotherName()
{
    if (m_saveQuestion == SaveQuestion::NoQuestion)
        return;
    setSaveQuestion(SaveQuestion::NoQuestion, {}, {});
    // The suggested name is set before the signal, so that the sheet can open with it.
    prepareSave();
    emit cloudSaveAsRequested();
}

void EditorPageState::dismissSaveQuestion()
{
    if (m_saveQuestion != SaveQuestion::NoQuestion)
        setSaveQuestion(SaveQuestion::NoQuestion, {}, {});
}

void EditorPageState::keepEditing()
{
    setAsking(Action::None, false);
}

// True means that there is a file to save to, not that the text is saved: the outcome comes
// through saved(), saveFailed() or uploadFailed().
bool EditorPageState::saveInPlace()
{
    const QString handle = m_files->currentFileHandle();
    const QString provider = m_files->currentFileProvider();
    if (handle.isEmpty())
        return false;
    if (provider.isEmpty()) {
        saveLocal(QUrl::fromLocalFile(handle));
        return true;
    }
    // upload() sends to the active provider, where a handle from another provider would mean
    // nothing or a different file.
    if (m_cloud->activeProviderId() != provider)
        return false;
    upload(handle, m_files->currentFileName(), {CloudWrite::Mode::Update, m_files->currentFileRevision()});
    return true;
}

void EditorPageState::setScript(const QString &text)
{
    // What was typed while the save ran stays in the working copy.
    const QScopedValueRollback writing(m_writingScript, true);
    // A contentRawChanged sent during this call is ignored through m_writingScript; its handler
    // would otherwise load the script over the working copy. The rollback restores the flag on
    // return.
    m_teleprompter->setContent(text);
}

void EditorPageState::saved(const QString &text)
{
    setSaving(false);
    setUnsentUpload(false);
    // This is the snapshot that was written, not the current copy: if "one" was saved and the user
    // has typed on to "one two", the page still counts as changed.
    setSavedText(text);
    m_draft->discard();
    m_draftKept = false;
    m_notification->showSuccess(t("messages.services.file.saved"));
    // With no action waiting the page simply stays. With a question showing, the user's answer
    // decides and not the end of this save.
    if (m_pending == Action::None || m_asking)
        return;
    // Typed while the save ran: those words are not saved yet, so the user is asked again.
    request(m_pending);
}

void EditorPageState::saveFailed()
{
    setSaving(false);
    // A failed save cancels the action that waited for it, so nothing is left behind unsaved. A
    // question put up while the save ran keeps its action.
    if (!m_asking)
        setAsking(Action::None, false);
}

void EditorPageState::openLocal(const QUrl &file)
{
    const QString path = localPath(file);
    readTextFileAsync(path, this, [this, path](TextReadResult result) {
        // A read error and a refused text both return before anything is set, so the current file,
        // the working copy and the script stay as they were.
        if (!result.error.isEmpty()) {
            qCWarning(lcEditor).noquote() << "Error reading file:" << result.error;
            m_notification->showError(t("errors.services.file.readFailed"));
            return;
        }
        if (result.refusal != ScriptRefusal::None) {
            m_notification->showError(m_translator->t(scriptRefusalMessageKey(result.refusal)));
            return;
        }
        m_files->setFileHandle(path, QFileInfo(path).fileName());
        loadText(result.text);
        m_teleprompter->importContent(result.text);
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
    // A snapshot, as typing may go on during the write: the file, the script and saved() must all
    // get the same text.
    const QString text = m_workingCopy;
    writeTextFileAsync(path, text, this, [this, path, text](std::optional<QString> error) {
        if (error) {
            qCWarning(lcEditor).noquote() << "Error saving file:" << *error;
            m_notification->showError(t("errors.services.file.writeFailed"));
            saveFailed();
            return;
        }
        m_files->setFileHandle(path, QFileInfo(path).fileName());
        setScript(text);
        saved(text);
    });
}

void EditorPageState::openCloud(const QVariantMap &file)
{
    // The text handed back becomes both the working copy and the saved text, so the opened file
    // starts unchanged.
    loadCloudScript({*m_cloud, *m_teleprompter, *m_files, *m_notification, *m_translator}, cloudFileFromVariant(file), this,
                    [this](const QString &text) { loadText(text); });
}

void EditorPageState::saveCloud(const QString &fileName)
{
    const QString name = ensureMarkdownExtension(fileName);
    // With Add, a name already taken comes back as FailureKind::Exists, which uploadFailed() turns
    // into the replace question.
    upload(uploadPath(m_cloud->activeProviderId(), m_cloud->currentPath(), name), name, {CloudWrite::Mode::Add, {}});
}

void EditorPageState::upload(const QString &path, const QString &name, const CloudWrite &write)
{
    if (m_saving)
        return;
    setSaving(true);
    const QString text = m_workingCopy;
    // Remembered with the request, as another provider may be active when the answer comes.
    const QString provider = m_cloud->activeProviderId();
    QPointer self(this);
    m_cloud->uploadFile(path, text, write, [self, provider, path, name, text](const Outcome<CloudFile> &stored) {
        if (!self)
            return;
        if (!stored.ok()) {
            self->uploadFailed(stored, path, name);
            return;
        }
        // The stored path wins over the requested one, which serves only when the answer has none.
        // The new revision is the one the next save in place updates from.
        self->m_files->setCloudFile(provider, stored.value().path.isEmpty() ? path : stored.value().path, name, stored.value().revision);
        self->setScript(text);
        self->saved(text);
    });
}

void EditorPageState::uploadFailed(const Outcome<CloudFile> &failure, const QString &path, const QString &name)
{
    if (failure.kind() == FailureKind::Exists) {
        // Drops a waiting action, since the replace question comes first; after replacing, the
        // user has to ask to leave again. The path and name are kept for replaceExisting().
        saveFailed();
        setSaveQuestion(SaveQuestion::ReplaceExisting, path, name);
        return;
    }
    // Until an upload succeeds, the changes live in the draft on disk.
    setUnsentUpload(true);
    // Written without waiting out the delay, so that the draft is on disk before the user is told
    // or asked anything.
    m_draft->writeNow();
    if (failure.kind() == FailureKind::Changed) {
        saveFailed();
        setSaveQuestion(SaveQuestion::ChangedElsewhere, path, name);
        return;
    }
    // An explained failure was shown by the provider already, in words that say what to do.
    if (failure.kind() != FailureKind::Explained)
        m_notification->showError(t("errors.services.cloud.uploadFailed"));
    // saveFailed() would drop the waiting action, which is needed just below to ask again.
    setSaving(false);
    // Leaving was waiting for this save: the user is asked again, now with the draft to keep.
    if (m_pending != Action::None && !m_asking)
        setAsking(m_pending, true);
}

void EditorPageState::openMarkdownHelp()
{
    // The page may be gone when the answer comes; the notification service outlives it.
    QPointer<Notification> notification(m_notification);
    // Translated now, because the callback must not touch this page.
    const QString failure = t("editor.errorOpeningHelp");
    m_host->openUrl(QString::fromLatin1(kMarkdownGuide), [notification, failure](const Outcome<void> &outcome) {
        if (outcome.ok() || !notification)
            return;
        qCWarning(lcEditor).noquote() << "Error opening Markdown help:" << outcome.error();
        notification->showError(failure);
    });
}

} // namespace vellumora::ui
