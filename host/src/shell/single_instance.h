#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace vellumora::host {

// One running program per data folder: a later launch on the same folder hands its file to
// the first one, which comes to the front, instead of a second window writing to the same
// stores. The socket lives in the user's own runtime folder, out of other users' reach.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // InUse: another program holds the data folder and cannot be reached to hand over (it
    // listens in another runtime folder); this one must not run on the same stores.
    enum class Claim { Primary, HandedOver, Unavailable, InUse };

    static constexpr int kAnswerTimeoutMs = 3000;
    // A path, with room to spare; anything longer is not a request of ours.
    static constexpr qint64 kMaxRequestBytes = 64 * 1024;

    explicit SingleInstance(const QString &dataDirectory, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Hands the file (absolute, or empty for none) to a running instance, or else takes the
    // data folder for the program's life and becomes the one later launches hand theirs to.
    // Unavailable: the folder is taken but there is no runtime folder or the socket cannot be
    // opened; the program then runs on its own.
    Claim claim(const QString &file);
    // The process that holds the data folder, once claim() said InUse; 0 when unknown.
    qint64 holder() const;
    // The program ends without running destructors: the socket goes first.
    void stopListening() { m_server.close(); }

    // Where the socket of a data folder is: the same for every path that leads to the folder.
    static QString socketPath(const QString &dataDirectory);
    static constexpr const char *kFolderLockName = "instance.lock";

signals:
    // A later launch asked for the window, with a file to open (empty when none).
    void activationRequested(const QString &file);

private:
    bool handOver(const QString &file);
    bool listen();
    void serve(class QLocalSocket *socket);

    QString m_path;
    QLockFile m_folderLock;
    QLocalServer m_server;
};

} // namespace vellumora::host
