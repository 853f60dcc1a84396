#pragma once

#include "cloud/cloud_service.h"
#include "editor/editor_draft.h"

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
class HostApi;
class Notification;
class QuitGuard;
class Router;
class TeleprompterStore;
class Translator;

// What the editor page decides. It edits a working copy: the teleprompter's script changes
// only when a file is opened or the copy is saved. Leaving the copy while it differs from
// what was last loaded or saved asks first; the copy is kept as a draft on disk meanwhile.
class EditorPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString workingCopy READ workingCopy WRITE setWorkingCopy NOTIFY workingCopyChanged FINAL)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged FINAL)
    Q_PROPERTY(QString suggestedFileName READ suggestedFileName NOTIFY suggestedFileNameChanged FINAL)
    Q_PROPERTY(QUrl scriptFolder READ scriptFolder NOTIFY scriptFolderChanged FINAL)
    Q_PROPERTY(bool changed READ changed NOTIFY changedChanged FINAL)
    Q_PROPERTY(Action askingFor READ askingFor NOTIFY askingForChanged FINAL)
    Q_PROPERTY(bool unsentUpload READ unsentUpload NOTIFY unsentUploadChanged FINAL)
    Q_PROPERTY(SaveQuestion saveQuestion READ saveQuestion NOTIFY saveQuestionChanged FINAL)
    Q_PROPERTY(QString saveQuestionFile READ saveQuestionFile NOTIFY saveQuestionChanged FINAL)
    Q_PROPERTY(bool draftOffered READ draftOffered NOTIFY draftOfferedChanged FINAL)
    Q_PROPERTY(int draftWordCount READ draftWordCount NOTIFY draftOfferedChanged FINAL)
    Q_PROPERTY(int wordCount READ wordCount NOTIFY workingCopyChanged FINAL)
public:
    static constexpr auto kMarkdownGuide = "https://www.markdownguide.org/basic-syntax/";

    // What leaves the working copy behind.
    enum class Action { None, Close, New, Open, Quit };
    Q_ENUM(Action)
    // What a cloud save found in its way: a file of the chosen name (Replace?), or the
    // opened file changed elsewhere since it was read (save under another name?).
    enum class SaveQuestion { NoQuestion, ReplaceExisting, ChangedElsewhere };
    Q_ENUM(SaveQuestion)

    struct Services
    {
        TeleprompterStore &teleprompter;
        FileStore &files;
        Router &router;
        Translator &translator;
        Notification &notification;
        HostApi &host;
        CloudStore &cloud;
        EditorDraft &draft;
        QuitGuard &quitGuard;
    };

    // Built by QML: the services come from the UI layer that owns the engine.
    explicit EditorPageState(QObject *parent = nullptr);
    EditorPageState(Services services, QObject *parent = nullptr);
    ~EditorPageState() override;

    const QString &workingCopy() const { return m_workingCopy; }
    void setWorkingCopy(const QString &text);
    bool saving() const { return m_saving; }
    const QString &suggestedFileName() const { return m_suggestedFileName; }
    // Where Save as starts: the script's own folder, or the documents folder.
    QUrl scriptFolder() const;
    // The working copy differs from what was last loaded or saved.
    bool changed() const { return m_workingCopy != m_savedText; }
    // The action waiting for the user to say what becomes of the changes, or None.
    Action askingFor() const { return m_asking ? m_pending : Action::None; }
    // The last upload of the changes failed: they are only in the local draft.
    bool unsentUpload() const { return m_unsentUpload; }
    SaveQuestion saveQuestion() const { return m_saveQuestion; }
    const QString &saveQuestionFile() const { return m_questionName; }
    bool draftOffered() const { return m_offeredDraft.has_value(); }
    int draftWordCount() const;
    int wordCount() const { return m_wordCount; }
    // The working copy read aloud at the speaking pace (words a minute), "m:ss".

    // The script, or the one held back, when it is not blank; otherwise the default text.
    // A draft that a crashed or killed run left is then offered back.
    Q_INVOKABLE void start();
    // Empties the working copy and forgets the current file; the script stays as it is.
    Q_INVOKABLE void newFile();
    // Asks for the open sheet (openRequested).
    Q_INVOKABLE void openFile();
    // Back to the teleprompter.
    Q_INVOKABLE void close();
    // What the user answered about the changes: Save saves (in place, or asks for a place
    // with saveAsRequested) and then goes on; Discard goes on; Cancel stays.
    Q_INVOKABLE void saveChanges();
    Q_INVOKABLE void discardChanges();
    // After a failed upload: leaves the page with the changes kept as the local draft, which
    // the editor offers back when it next opens.
    Q_INVOKABLE void keepDraft();
    Q_INVOKABLE void keepEditing();
    // Answers to the save question: write over the file of that name; save the text under
    // another name (cloudSaveAsRequested); or neither.
    Q_INVOKABLE void replaceExisting();
    Q_INVOKABLE void saveUnderAnotherName();
    Q_INVOKABLE void dismissSaveQuestion();
    // Saves to the file the script came from: a local file, or a cloud file while its provider
    // is the active one, written over only at the revision it was read at. False when there
    // is no such file (the caller asks for one).
    Q_INVOKABLE bool saveInPlace();
    // The draft offered at start becomes the working copy, or is thrown away.
    Q_INVOKABLE void restoreDraft();
    Q_INVOKABLE void discardDraft();
    // Reads a chosen file as it is, without cleaning, and makes it the script.
    Q_INVOKABLE void openLocal(const QUrl &file);
    // Fixes the name offered by the save dialog: the current file's, or "script.md".
    Q_INVOKABLE void prepareSave();
    // Writes the working copy to the chosen file, then makes it the script.
    Q_INVOKABLE void saveLocal(const QUrl &file);
    // Downloads a file chosen in the cloud explorer and makes it the script.
    Q_INVOKABLE void openCloud(const QVariantMap &file);
    // Uploads the working copy under the name, with .md added when it has no script
    // extension, into the explorer's current folder; then makes it the script. A file of
    // that name already there is replaced only once the user says so.
    Q_INVOKABLE void saveCloud(const QString &fileName);
    Q_INVOKABLE void openMarkdownHelp();

signals:
    void workingCopyChanged();
    void savingChanged();
    void suggestedFileNameChanged();
    void scriptFolderChanged();
    void changedChanged();
    void askingForChanged();
    void draftOfferedChanged();
    void unsentUploadChanged();
    void saveQuestionChanged();
    // The text is to go to the cloud under a name the user chooses: the save sheet should show.
    void cloudSaveAsRequested();
    // The text area should take the caret.
    void focusRequested();
    // The open sheet should show.
    void openRequested();
    // The changes are to be saved but the script has no file: a save dialog should ask where.
    void saveAsRequested();

public:
    void classBegin() override {}
    void componentComplete() override;

private:
    void bindStores();
    void setSaving(bool saving);
    // Text loaded as it is stored: the working copy and what it is compared with.
    void loadText(const QString &text);
    void setSavedText(const QString &text);
    void updateDraft();
    void offerDraft();
    // Runs the action when nothing would be lost, otherwise asks first.
    void request(Action action);
    void setAsking(Action pending, bool asking);
    void perform(Action action);
    void setScript(const QString &text);
    void saved(const QString &text);
    void saveFailed();
    void upload(const QString &path, const QString &name, const CloudWrite &write);
    void uploadFailed(const Outcome<CloudFile> &failure, const QString &path, const QString &name);
    void setUnsentUpload(bool unsent);
    void setSaveQuestion(SaveQuestion question, const QString &path, const QString &name);
    QString t(const char *key) const;

    TeleprompterStore *m_teleprompter = nullptr;
    FileStore *m_files = nullptr;
    Router *m_router = nullptr;
    Translator *m_translator = nullptr;
    Notification *m_notification = nullptr;
    HostApi *m_host = nullptr;
    CloudStore *m_cloud = nullptr;
    EditorDraft *m_draft = nullptr;
    QuitGuard *m_quitGuard = nullptr;
    QString m_workingCopy;
    QString m_savedText;
    QString m_suggestedFileName;
    int m_wordCount = 0;
    bool m_saving = false;
    Action m_pending = Action::None;
    bool m_asking = false;
    bool m_draftKept = false;
    bool m_writingScript = false;
    bool m_unsentUpload = false;
    SaveQuestion m_saveQuestion = SaveQuestion::NoQuestion;
    QString m_questionPath;
    QString m_questionName;
    std::optional<EditorDraft::Draft> m_offeredDraft;
};

} // namespace vellumora::ui
