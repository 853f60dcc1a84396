#include "file_store.h"

#include "app/ui_root.h"
#include "utils/filesystem/file_system.h"

#include <QFileInfo>

namespace vellumora::ui {

FileStore::FileStore(QObject *parent) : QObject(parent) {}

FileStore *FileStore::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::fileStore);
}

void FileStore::setFileHandle(const QString &handle, const QString &name)
{
    m_hasFile = true;
    m_handle = handle;
    m_name = name;
    emit currentFileChanged();
}

QString FileStore::suggestedName() const
{
    return ensureMarkdownExtension(m_hasFile && !m_name.isEmpty() ? m_name : QStringLiteral("script.md"));
}

void FileStore::createNew()
{
    m_hasFile = false;
    m_handle.clear();
    m_name.clear();
    emit currentFileChanged();
}

} // namespace vellumora::ui
