/*
 * Keeps the identity of one open file as five fields that change together. Each setter assigns
 * them before it emits currentFileChanged, so a slot reads a consistent set.
 */
#include "files/file_store.h"

namespace vellumora::ui {

FileStore::FileStore(QObject *parent) : QObject(parent) {}

void FileStore::setFileHandle(const QString &handle, const QString &name)
{
    m_hasFile = true;
    m_handle = handle;
    m_name = name;
    // Without this, a local file opened after a cloud one would keep that file's provider.
    m_provider.clear();
    m_revision.clear();
    emit currentFileChanged();
}

void FileStore::setCloudFile(const QString &provider, const QString &path, const QString &name, const QString &revision)
{
    m_hasFile = true;
    m_handle = path;
    m_name = name;
    m_provider = provider;
    m_revision = revision;
    emit currentFileChanged();
}

void FileStore::createNew()
{
    m_hasFile = false;
    m_handle.clear();
    m_name.clear();
    m_provider.clear();
    m_revision.clear();
    emit currentFileChanged();
}

} // namespace vellumora::ui
