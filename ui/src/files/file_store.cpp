#include "files/file_store.h"

namespace vellumora::ui {

FileStore::FileStore(QObject *parent) : QObject(parent) {}

void FileStore::setFileHandle(const QString &handle, const QString &name)
{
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
