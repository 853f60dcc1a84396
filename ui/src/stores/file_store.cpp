/*
 * Holds which file is current and signals currentFileChanged after each switch.
 */
#include "file_store.h"

#include "app/ui_root.h"

namespace vellumora::ui {

FileStore::FileStore(QObject *parent) : QObject(parent) {}

FileStore *FileStore::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::fileStore);
}

void FileStore::setFileHandle(const QString &handle, const QString &name)
{
    // All three members change before the signal, so its listeners never see a new handle with an
    // old name.
    m_hasFile = true;
    m_handle = handle;
    m_name = name;
    emit currentFileChanged();
}

void FileStore::createNew()
{
    m_hasFile = false;
    m_handle.clear();
    m_name.clear();
    emit currentFileChanged();
}

} // namespace vellumora::ui
