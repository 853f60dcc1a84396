#pragma once

#include "storage/storage_repairs.h"
#include "storage/stored_value_check.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace vellumora::ui {

class SecretBox;
class StorageBackend;

// The storage service: every operation runs on one storage thread in call order, so the
// UI never waits for the disk and quick successive writes land in the order made. Answers
// come back on the caller's thread. Values are JSON texts; nullopt is null. The first
// operation brings the two stores to agree and reports what it mended by reconciled().
class Storage : public QObject
{
    Q_OBJECT
public:
    using GetCallback = std::function<void(std::optional<QByteArray> json)>;
    using DoneCallback = std::function<void()>;
    using KeysCallback = std::function<void(QStringList keys)>;

    Storage(QString dataDirectory, std::shared_ptr<const SecretBox> secrets, StoredRecordCheck recordCheck = {}, QObject *parent = nullptr);
    // Finishes every queued write before returning.
    ~Storage() override;
    Q_DISABLE_COPY_MOVE(Storage)

    void get(const QString &key, GetCallback done);
    void set(const QString &key, const QByteArray &json, DoneCallback done = {});
    void remove(const QString &key, DoneCallback done = {});
    void clear(DoneCallback done = {});
    void keys(KeysCallback done);

    // Blocks until every operation queued so far has run.
    void flush();

signals:
    // Once, after opening; repairs is empty when there was nothing to mend.
    void reconciled(const vellumora::ui::StorageRepairs &repairs);

private:
    void enqueue(std::function<void(StorageBackend &)> work);

    std::shared_ptr<const SecretBox> m_secrets;
    QThread *m_thread;
    QObject *m_worker;
    std::shared_ptr<std::unique_ptr<StorageBackend>> m_backend;
};

} // namespace vellumora::ui
