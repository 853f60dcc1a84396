#pragma once

#include "storage/storage_repairs.h"
#include "storage/stored_value_check.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vellumora::ui {

class LocalStore;
class SecretBox;

// The two stores behind the storage service, used from one thread: the primary SQLite
// database and the mirror, which keeps a JSON copy of every value so either can answer
// when the other fails. Values are JSON texts. No operation throws or reports failure to
// its caller: failures are logged and the other store answers.
//
// Each copy carries the number of the write that left it. On every read the newer usable
// copy wins (the primary on a tie) and the other store is brought up to it, so a copy that
// is damaged, unreadable or left behind by a failed write never outlives a good one.
// reconcile() does this for every key; the storage service runs it first.
class StorageBackend
{
public:
    static constexpr auto kPreferencesKey = "preferences";
    static const QStringList &keyTable();
    static const QStringList &sealedKeys();

    // secrets may be null: tokens are then kept out of both stores rather than in the clear.
    // recordCheck adds the owners' checks of their records to the kind check (may be empty).
    StorageBackend(const QString &dataDirectory, const SecretBox *secrets, StoredRecordCheck recordCheck = {});
    ~StorageBackend();
    StorageBackend(const StorageBackend &) = delete;
    StorageBackend &operator=(const StorageBackend &) = delete;

    // Brings both stores to agree on every key; says what had to be mended, damaged files
    // found when opening included.
    StorageRepairs reconcile();

    // The JSON text of the value, or nullopt for null.
    std::optional<QByteArray> get(const QString &key);
    void set(const QString &key, const QByteArray &json);
    void remove(const QString &key);
    void clear();
    QStringList keys();

    static QString primaryFileName() { return QStringLiteral("vellumora.db"); }
    static QString mirrorFileName() { return QStringLiteral("local-storage.db"); }

private:
    struct Copy;
    Copy readCopy(LocalStore &store, const QString &key) const;
    std::optional<QByteArray> resolve(const QString &key, StorageRepairs *repairs);
    bool bringUpToDate(LocalStore &store, const QString &key, const Copy &winner, const Copy &stale);
    qint64 nextSequence(const QString &key);
    void write(const QString &key, const std::optional<QString> &stored);
    std::optional<QString> sealForStorage(const QString &key, const QByteArray &json) const;
    std::optional<QByteArray> unsealFromStorage(const QString &key, const QString &stored, bool *underFormerKey = nullptr) const;
    QString fileNameOf(const LocalStore &store) const;

    std::unique_ptr<LocalStore> m_primary;
    std::unique_ptr<LocalStore> m_mirror;
    const SecretBox *m_secrets;
    StoredRecordCheck m_recordCheck;
    QHash<QString, qint64> m_sequences;
};

} // namespace vellumora::ui
