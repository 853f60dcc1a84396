/*
 * Takes a file URL from a drop or a picker, reads it on a background pool and reports the outcome
 * through signals. processFiles() checks the type first and openPicked() does not; both end in
 * read(), whose callback either sets an error or records the file in the FileStore and emits
 * fileImported. The translator is looked up in componentComplete(), so refusals show their bare
 * key before that.
 */
#include "files/file_loader_state.h"

#include "core/ui_services.h"
#include "files/file_system.h"
#include "i18n/translator.h"
#include "markdown/markdown_sanitizer.h"
#include "files/file_store.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace vellumora::ui {

FileLoaderState::FileLoaderState(QObject *parent) : QObject(parent) {}

FileLoaderState::FileLoaderState(FileStore &files, QObject *parent) : QObject(parent), m_files(&files) {}

void FileLoaderState::componentComplete()
{
    UiServices *services = UiServices::of(this);
    if (!m_files)
        m_files = services->fileStore();
    if (services)
        m_translator = services->translator();
}

QString FileLoaderState::refusalMessage(ScriptRefusal refusal) const
{
    const QString key = scriptRefusalMessageKey(refusal);
    return m_translator ? m_translator->t(key) : key;
}

void FileLoaderState::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit stateChanged();
}

void FileLoaderState::setDragOver(bool over)
{
    if (over == m_dragOver)
        return;
    m_dragOver = over;
    emit stateChanged();
}

void FileLoaderState::processFiles(const QList<QUrl> &files)
{
    if (files.isEmpty())
        return;
    const QString path = files.first().toLocalFile();
    const QString name = QFileInfo(path).fileName();
    // Reading the content is the costly part: the type comes from the name, then the first bytes.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchDefault);
    // The default type means the database recognised nothing. It becomes an empty string, which
    // isAcceptedScriptFile() lets through, leaving the decision to the content check in read().
    const QString mimeName = mime.isDefault() ? QString() : mime.name();
    if (!isAcceptedScriptFile(name, mimeName)) {
        setError(QString::fromLatin1(kInvalidType));
        return;
    }
    m_selectedName = name;
    read(path, QString(), QStringLiteral("Error reading file: "));
}

void FileLoaderState::openPicked(const QUrl &file)
{
    if (file.isEmpty())
        return;
    const QString path = file.toLocalFile();
    read(path, path, QStringLiteral("Failed to open file: "));
}

void FileLoaderState::read(const QString &path, const QString &handle, const QString &failurePrefix)
{
    m_error.clear();
    // A count, not a flag: with two reads under way, the first to finish leaves 1 and loading()
    // stays true.
    ++m_pendingReads;
    emit stateChanged();
    // Passing this as the context ties the callback to this object: once it is deleted, the
    // callback never runs.
    readTextFileAsync(path, this, [this, path, handle, failurePrefix](TextReadResult result) {
        --m_pendingReads;
        if (!result.error.isEmpty() || result.refusal != ScriptRefusal::None) {
            m_error = result.error.isEmpty() ? refusalMessage(result.refusal) : failurePrefix + result.error;
            m_selectedName.clear();
            emit stateChanged();
            return;
        }
        const QString name = QFileInfo(path).fileName();
        const QString content = sanitizeMarkdown(result.text);
        // The store is updated before fileImported goes out, so a listener already finds the new
        // file there.
        if (m_files)
            m_files->setFileHandle(handle, name);
        emit fileImported(content, name, handle);
        m_selectedName.clear();
        m_error.clear();
        emit stateChanged();
    });
}

} // namespace vellumora::ui
