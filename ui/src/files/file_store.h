#pragma once

#include <QObject>
#include <QString>

namespace vellumora::ui {

// The script file last opened; not kept across restarts.
class FileStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasCurrentFile READ hasCurrentFile NOTIFY currentFileChanged FINAL)
    Q_PROPERTY(QString currentFileName READ currentFileName NOTIFY currentFileChanged FINAL)
    Q_PROPERTY(QString currentFileHandle READ currentFileHandle NOTIFY currentFileChanged FINAL)
    Q_PROPERTY(QString currentFileProvider READ currentFileProvider NOTIFY currentFileChanged FINAL)
public:
    explicit FileStore(QObject *parent);

    bool hasCurrentFile() const { return m_hasFile; }
    QString currentFileName() const { return m_name; }
    // The path the platform's picker gave, empty for chosen or dropped files; for a cloud
    // file, its path with the provider.
    QString currentFileHandle() const { return m_handle; }
    // The cloud provider the file came from, empty for a local file.
    QString currentFileProvider() const { return m_provider; }
    // The cloud file's revision when it was read or last saved; a save in place writes over
    // that revision only. Empty for a local file.
    QString currentFileRevision() const { return m_revision; }

    Q_INVOKABLE void setFileHandle(const QString &handle, const QString &name);
    void setCloudFile(const QString &provider, const QString &path, const QString &name, const QString &revision = {});
    Q_INVOKABLE void createNew();

signals:
    void currentFileChanged();

private:
    bool m_hasFile = false;
    QString m_name;
    QString m_handle;
    QString m_provider;
    QString m_revision;
};

} // namespace vellumora::ui
