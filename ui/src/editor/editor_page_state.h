#pragma once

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
    Q_PROPERTY(bool draftOffered READ draftOffered NOTIFY draftOfferedChanged FINAL)
    Q_PROPERTY(int draftWordCount READ draftWordCount NOTIFY draftOfferedChanged FINAL)
    Q_PROPERTY(int wordCount READ wordCount NOTIFY workingCopyChanged FINAL)
public:
    static constexpr auto kMarkdownGuide = "https://www.markdownguide.org/basic-syntax/";

    // What leaves the working copy behind.
    enum class Action { None, Close, New, Open, Quit };
    Q_ENUM(Action)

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
    Q_INVOKABLE void keepEditing();
    // Saves to the file the script came from: a local file, or a Dropbox file while Dropbox
    // is the active provider. False when there is no such file (the caller asks for one).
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
    // extension, into the explorer's current folder; then makes it the script.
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
    void upload(const QString &path, const QString &name);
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
    std::optional<EditorDraft::Draft> m_offeredDraft;
};

} // namespace vellumora::ui
