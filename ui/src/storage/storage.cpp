/*
 * Runs storage work on one thread of its own and posts the answers back to the thread of the
 * Storage object. Each operation goes through enqueue() to a worker object whose event queue keeps
 * the call order. The backend is created, used and destroyed on that thread, with blocking calls
 * at both ends of its life.
 */
#include "storage/storage.h"

#include "storage/storage_backend.h"
#include "secrets/secret_box.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace vellumora::ui {

// The outer shared pointer exists at once and is copied into each queued call; the storage thread
// fills the inner one. The backend gets a raw pointer to the secrets, which m_secrets keeps alive
// until the destructor has reset the backend.
Storage::Storage(QString dataDirectory, std::shared_ptr<const SecretBox> secrets, StoredRecordCheck recordCheck, QObject *parent)
      : QObject(parent), m_secrets(std::move(secrets)), m_thread(new QThread), m_worker(new QObject),
        m_backend(std::make_shared<std::unique_ptr<StorageBackend>>())
{
    m_thread->setObjectName(QStringLiteral("storage"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
    // The database connections belong to the storage thread: open them there.
    QMetaObject::invokeMethod(
        m_worker,
        [backend = m_backend, dataDirectory, secrets = m_secrets.get(), check = std::move(recordCheck)]() mutable {
            *backend = std::make_unique<StorageBackend>(dataDirectory, secrets, std::move(check));
        },
        Qt::BlockingQueuedConnection);
    QPointer<Storage> self(this);
    // Queued before the constructor returns, so it runs ahead of any get or set. The signal is
    // queued as well, which leaves the creator time to connect to it.
    enqueue([self](StorageBackend &backend) {
        StorageRepairs repairs = backend.reconcile();
        if (self)
            QMetaObject::invokeMethod(
                self, [self, repairs = std::move(repairs)] { emit self->reconciled(repairs); }, Qt::QueuedConnection);
    });
}

// The order matters: drain the queue, destroy the backend on the thread that opened its
// connections, and only then stop the thread and delete the worker. Answers still waiting for this
// object are dropped with it, though their writes have run.
Storage::~Storage()
{
    flush();
    QMetaObject::invokeMethod(
        m_worker, [backend = m_backend] { backend->reset(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

void Storage::enqueue(std::function<void(StorageBackend &)> work)
{
    QMetaObject::invokeMethod(
        m_worker,
        [backend = m_backend, work = std::move(work)] {
            if (*backend)
                work(**backend);
        },
        Qt::QueuedConnection);
}

void Storage::flush()
{
    // An empty call queued behind the others returns once they have run. Calling it from the
    // storage thread would deadlock, and callbacks may still be undelivered when it returns.
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
}

void Storage::get(const QString &key, GetCallback done)
{
    QPointer<Storage> self(this);
    enqueue([self, key, done = std::move(done)](StorageBackend &backend) {
        std::optional<QByteArray> value = backend.get(key);
        if (self && done)
            QMetaObject::invokeMethod(
                self, [done, value = std::move(value)] { done(value); }, Qt::QueuedConnection);
    });
}

// done tells that the write has run; it carries no result.
void Storage::set(const QString &key, const QByteArray &json, DoneCallback done)
{
    QPointer<Storage> self(this);
    enqueue([self, key, json, done = std::move(done)](StorageBackend &backend) {
        backend.set(key, json);
        if (self && done)
            QMetaObject::invokeMethod(self, done, Qt::QueuedConnection);
    });
}

void Storage::remove(const QString &key, DoneCallback done)
{
    QPointer<Storage> self(this);
    enqueue([self, key, done = std::move(done)](StorageBackend &backend) {
        backend.remove(key);
        if (self && done)
            QMetaObject::invokeMethod(self, done, Qt::QueuedConnection);
    });
}

void Storage::clear(DoneCallback done)
{
    QPointer<Storage> self(this);
    enqueue([self, done = std::move(done)](StorageBackend &backend) {
        backend.clear();
        if (self && done)
            QMetaObject::invokeMethod(self, done, Qt::QueuedConnection);
    });
}

void Storage::keys(KeysCallback done)
{
    QPointer<Storage> self(this);
    enqueue([self, done = std::move(done)](StorageBackend &backend) {
        QStringList keys = backend.keys();
        if (self && done)
            QMetaObject::invokeMethod(
                self, [done, keys = std::move(keys)] { done(keys); }, Qt::QueuedConnection);
    });
}

} // namespace vellumora::ui
