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
public:
    explicit FileStore(QObject *parent);

    bool hasCurrentFile() const { return m_hasFile; }
    QString currentFileName() const { return m_name; }
    // The path the platform's picker gave, empty for chosen or dropped files.
    QString currentFileHandle() const { return m_handle; }

    Q_INVOKABLE void setFileHandle(const QString &handle, const QString &name);
    Q_INVOKABLE void createNew();

signals:
    void currentFileChanged();

private:
    bool m_hasFile = false;
    QString m_name;
    QString m_handle;
};

} // namespace vellumora::ui
