#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace vellumora::ui {

inline constexpr qsizetype kStorageKeySize = 32;

// Where the storage key is kept when the desktop offers a place safer than a file.
class CredentialStore
{
public:
    enum class ReadStatus { Found, NotFound, Unavailable };
    struct ReadResult
    {
        ReadStatus status = ReadStatus::Unavailable;
        QByteArray data;
    };

    virtual ~CredentialStore() = default;
    virtual ReadResult read() = 0;
    virtual bool write(const QByteArray &key) = 0;
};

// The OS credential store reached through QtKeychain. Every call waits at most timeoutMs so a
// store that never answers cannot freeze start-up; a silent store counts as unavailable.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Vellumora"), QString keyName = QStringLiteral("storage-seal-key"),
                                     int timeoutMs = 3000);
    ReadResult read() override;
    bool write(const QByteArray &key) override;

private:
    QString m_service;
    QString m_keyName;
    int m_timeoutMs;
};

// Calls start() and runs a local event loop until the done callback it was given is called
// or timeoutMs pass; returns whether done came in time. Connections start() makes with the
// context object are cut when the wait ends, so an answer arriving late reaches nobody.
bool waitWithin(int timeoutMs, const std::function<void(QObject *context, const std::function<void()> &done)> &start);

QString storageKeyFilePath(const QString &dataDirectory);

// Reads the key file, or creates it with a fresh random key (owner read/write only) when it
// does not exist. nullopt, with the reason logged, when the file exists but is unusable or
// cannot be created.
std::optional<QByteArray> loadOrCreateKeyFile(const QString &path);

// The storage key: from the store when it answers (a key an earlier run had to keep in the
// file moves into the store), otherwise from the key file, with one warning saying so.
// A null store means the file only, without warning. When the store holds a key and the file
// another one (a run that found the store silent sealed under the file's key), the file's key
// is handed out through leftInFile so that what it sealed stays readable.
std::optional<QByteArray> loadStorageKey(const QString &dataDirectory, CredentialStore *store, QByteArray *leftInFile = nullptr);

} // namespace vellumora::ui
