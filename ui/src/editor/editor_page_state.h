#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vellumora::ui {

class CloudStore;
class FileStore;
class HostApi;
class Notification;
class Router;
class TeleprompterStore;
class Translator;

// What the editor page decides. It edits a working copy: the teleprompter's script changes
// only when a file is opened or the copy is saved.
class EditorPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString workingCopy READ workingCopy WRITE setWorkingCopy NOTIFY workingCopyChanged FINAL)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged FINAL)
    Q_PROPERTY(QString suggestedFileName READ suggestedFileName NOTIFY suggestedFileNameChanged FINAL)
public:
    static constexpr auto kMarkdownGuide = "https://www.markdownguide.org/basic-syntax/";

    struct Services
    {
        TeleprompterStore &teleprompter;
        FileStore &files;
        Router &router;
        Translator &translator;
        Notification &notification;
        HostApi &host;
        CloudStore &cloud;
    };

    // Built by QML: the services come from the UI layer that owns the engine.
    explicit EditorPageState(QObject *parent = nullptr);
    EditorPageState(Services services, QObject *parent = nullptr);
    ~EditorPageState() override;

    const QString &workingCopy() const { return m_workingCopy; }
    void setWorkingCopy(const QString &text);
    bool saving() const { return m_saving; }
    const QString &suggestedFileName() const { return m_suggestedFileName; }

    // The script, or the one held back, when it is not blank; otherwise the default text.
    Q_INVOKABLE void start();
    // Empties the working copy and forgets the current file; the script stays as it is.
    Q_INVOKABLE void newFile();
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
    // Back to the teleprompter; unsaved edits are dropped.
    Q_INVOKABLE void close();

signals:
    void workingCopyChanged();
    void savingChanged();
    void suggestedFileNameChanged();
    // The text area should take the caret.
    void focusRequested();

public:
    void classBegin() override {}
    void componentComplete() override;

private:
    void bindStores();
    void setSaving(bool saving);
    QString t(const char *key) const;

    TeleprompterStore *m_teleprompter = nullptr;
    FileStore *m_files = nullptr;
    Router *m_router = nullptr;
    Translator *m_translator = nullptr;
    Notification *m_notification = nullptr;
    HostApi *m_host = nullptr;
    CloudStore *m_cloud = nullptr;
    QString m_workingCopy;
    QString m_suggestedFileName;
    bool m_saving = false;
};

} // namespace vellumora::ui
