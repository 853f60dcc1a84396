#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vellumora::ui {

class FileStore;
class Translator;
enum class ScriptRefusal;

// What the file-import dialog does with a chosen, picked or dropped file: checks it, reads
// it off the GUI thread, cleans it and hands it over.
class FileLoaderState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool dragOver READ dragOver WRITE setDragOver NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY stateChanged FINAL)
public:
    static constexpr auto kInvalidType = "Please select a valid markdown or text file (.md, .txt, .markdown)";

    explicit FileLoaderState(QObject *parent = nullptr);
    FileLoaderState(FileStore &files, QObject *parent = nullptr);

    bool loading() const { return m_pendingReads > 0; }
    QString error() const { return m_error; }
    void setError(const QString &error);
    bool dragOver() const { return m_dragOver; }
    void setDragOver(bool over);
    QString selectedName() const { return m_selectedName; }

    // From a drop: the first of the files; handle stays empty.
    Q_INVOKABLE void processFiles(const QList<QUrl> &files);
    // From the platform's open dialog: the file's path is its handle.
    Q_INVOKABLE void openPicked(const QUrl &file);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void stateChanged();
    void fileImported(const QString &content, const QString &name, const QString &handle);

private:
    void read(const QString &path, const QString &handle, const QString &failurePrefix);
    // In the user's language; the message key where no catalogue is at hand.
    QString refusalMessage(ScriptRefusal refusal) const;

    FileStore *m_files = nullptr;
    Translator *m_translator = nullptr;
    int m_pendingReads = 0;
    QString m_error;
    bool m_dragOver = false;
    QString m_selectedName;
};

} // namespace vellumora::ui
