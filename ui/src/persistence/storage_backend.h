#pragma once

#include <QByteArray>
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
class StorageBackend
{
public:
    static constexpr auto kPreferencesKey = "preferences";
    static const QStringList &keyTable();
    static const QStringList &sealedKeys();

    // secrets may be null: tokens are then kept out of both stores rather than in the clear.
    StorageBackend(const QString &dataDirectory, const SecretBox *secrets);
    ~StorageBackend();
    StorageBackend(const StorageBackend &) = delete;
    StorageBackend &operator=(const StorageBackend &) = delete;

    // The JSON text of the value, or nullopt for null.
    std::optional<QByteArray> get(const QString &key);
    void set(const QString &key, const QByteArray &json);
    void remove(const QString &key);
    void clear();
    QStringList keys();

    static QString primaryFileName() { return QStringLiteral("vellumora.db"); }
    static QString mirrorFileName() { return QStringLiteral("local-storage.db"); }

private:
    // Empty when the database is usable, otherwise why not.
    QString openPrimary();
    void setAsideDamagedPrimary(const QString &reason);
    std::optional<QByteArray> readPrimary(const QString &key, QString *error);
    std::optional<QByteArray> sealForStorage(const QString &key, const QByteArray &json) const;
    std::optional<QByteArray> unsealFromStorage(const QString &key, const QByteArray &stored) const;

    QString m_primaryPath;
    QString m_connection;
    bool m_primaryOpen = false;
    std::unique_ptr<LocalStore> m_mirror;
    const SecretBox *m_secrets;
};

} // namespace vellumora::ui
