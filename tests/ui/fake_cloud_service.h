#pragma once

#include "cloud/cloud_service.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace vellumora::ui {

// A provider whose answers the test sets, over an in-memory tree of folders: `folders` maps
// a folder's path to its entries, `contents` a file's path to its text. It records what it
// was asked in `calls`. With `holdAnswers` set, answers wait in `held` until released, so
// that a test can look at the state while an operation runs or end two in either order.
class FakeCloudService : public QObject, public CloudService
{
public:
    FakeCloudService(QString id, QString displayName, QString iconName)
          : m_id(std::move(id)), m_displayName(std::move(displayName)), m_iconName(std::move(iconName))
    {}

    QString providerId() const override { return m_id; }
    QString displayName() const override { return m_displayName; }
    QString iconName() const override { return m_iconName; }
    quint16 callbackPort() const override { return registeredPort; }
    void useCallbackPort(quint16 port) override { usedPort = port; }
    void signInEnded() override { ++signInsEnded; }
    void connect(Callback<void> done) override { answer("connect", done, connectFailure); }
    void handleOAuthCallback(const QString &code, const QString &state, Callback<void> done) override
    {
        if (!callbackFailure)
            connected = true;
        answer("complete " + code + " " + state, done, callbackFailure);
    }
    // Signed out whatever it answers, as the providers are when theirs cannot be told.
    void disconnect(Callback<void> done) override
    {
        connected = false;
        answer("disconnect", done, disconnectFailure);
    }
    bool isConnected() const override { return connected; }
    bool hasInitialize() const override { return true; }
    void initialize(Callback<void> done) override
    {
        connected = hasStoredToken;
        answer("initialize", done, std::nullopt);
    }
    void restoreSession(Callback<bool> done) override
    {
        calls << QStringLiteral("restore");
        connected = restores;
        later([done, ok = restores] { done(Outcome<bool>::success(ok)); });
    }
    void getUserInfo(Callback<CloudAccount> done) override
    {
        calls << QStringLiteral("account");
        const auto answer = [done, id = m_id] { done(Outcome<CloudAccount>::success({id + " user", id + "@example.org"})); };
        if (holdAccount)
            heldAccount = answer;
        else
            later(answer);
    }

    void listFiles(const QString &path, Callback<QList<CloudFile>> done) override
    {
        calls << QStringLiteral("list ") + path;
        // Taken now: the listing answers as the folder was when asked.
        const QList<CloudFile> entries = folders.value(path);
        later([done, entries, failure = listFailure] {
            done(failure ? Outcome<QList<CloudFile>>::failure(*failure) : Outcome<QList<CloudFile>>::success(entries));
        });
    }
    void downloadFile(const QString &path, Callback<QString> done) override
    {
        calls << QStringLiteral("download ") + path;
        later([done, text = contents.value(path), failure = downloadFailure] {
            done(failure ? Outcome<QString>::failure(*failure) : Outcome<QString>::success(text));
        });
    }
    QString knownRevision(const QString &) const override { return {}; }
    void observeUploads(std::function<void(qint64, qint64)> observer) override { uploadObserver = std::move(observer); }
    void cancelUploads() override { ++cancelCalls; }
    // Dropbox reads "/folder/name", Google Drive "folderId/name" or a bare name for its top.
    // A file at the path refuses an add, and an update while changedElsewhere is set; a
    // replace writes over it. The modes are recorded.
    void uploadFile(const QString &path, const QString &content, const CloudWrite &write, Callback<CloudFile> done) override
    {
        calls << QStringLiteral("upload ") + path;
        writes << write.mode;
        if (uploadFailure) {
            later([done, failure = *uploadFailure] { done(Outcome<CloudFile>::failure(failure)); });
            return;
        }
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QStringLiteral("root") : path.left(slash);
        const CloudFile stored{path.toLower(), path.mid(slash + 1), path.toLower(), content.toUtf8().size(), kStoredAt, false, {}};
        const bool exists = contents.contains(stored.path);
        if ((write.mode == CloudWrite::Mode::Add && exists) || (write.mode == CloudWrite::Mode::Update && changedElsewhere)) {
            const FailureKind kind = write.mode == CloudWrite::Mode::Add ? FailureKind::Exists : FailureKind::Changed;
            later([done, kind] { done(Outcome<CloudFile>::failure(QStringLiteral("in the way"), kind)); });
            return;
        }
        QList<CloudFile> &entries = folders[folder];
        entries.removeIf([&stored](const CloudFile &entry) { return entry.id == stored.id; });
        entries.append(stored);
        contents.insert(stored.path, content);
        later([done, stored] { done(Outcome<CloudFile>::success(stored)); });
    }
    void deleteFile(const QString &id, Callback<void> done) override
    {
        if (!deleteFailure) {
            for (QList<CloudFile> &entries : folders)
                entries.removeIf([&id](const CloudFile &entry) { return entry.id == id; });
        }
        answer("delete " + id, done, deleteFailure);
    }

    // Lets the held answers go, the one at `index` first.
    void release(int index = 0) { held.takeAt(index)(); }

    inline static const QDateTime kStoredAt = QDateTime(QDate(2024, 3, 9), QTime(10, 30), Qt::UTC);

    quint16 registeredPort = kRegisteredCallbackPort; // 0: any loopback port
    quint16 usedPort = 0; // the port the last sign-in's return address names
    int signInsEnded = 0;
    bool holdAccount = false; // the account answer waits in heldAccount
    std::function<void()> heldAccount;
    bool connected = false;
    bool hasStoredToken = false;
    bool restores = true;
    bool holdAnswers = false;
    std::optional<QString> connectFailure;
    std::optional<QString> callbackFailure;
    std::optional<QString> disconnectFailure;
    std::optional<QString> listFailure;
    std::optional<QString> downloadFailure;
    std::optional<QString> uploadFailure;
    bool changedElsewhere = false;
    // What the store hears of an upload's progress; a test plays the network with it.
    std::function<void(qint64, qint64)> uploadObserver;
    int cancelCalls = 0;
    std::optional<QString> deleteFailure;
    QHash<QString, QList<CloudFile>> folders;
    QHash<QString, QString> contents;
    QStringList calls;
    QList<CloudWrite::Mode> writes;
    QList<std::function<void()>> held;

private:
    void later(std::function<void()> deliver)
    {
        if (holdAnswers)
            held.append(std::move(deliver));
        else
            deliverLater(this, std::move(deliver));
    }
    void answer(const QString &call, const Callback<void> &done, const std::optional<QString> &failure)
    {
        calls << call;
        later([done, failure] { done(failure ? Outcome<void>::failure(*failure) : Outcome<void>::success()); });
    }

    QString m_id;
    QString m_displayName;
    QString m_iconName;
};

} // namespace vellumora::ui
