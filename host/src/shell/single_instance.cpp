/*
 * Decides whether this launch becomes the running instance for a data folder or passes its file to
 * the one already there. claim() first tries the local socket, then takes the folder lock, and
 * only then listens. The two sides speak one line each: a compact JSON object with the file,
 * answered by "ok". Requests that arrive later leave the class through activationRequested.
 */
#include "shell/single_instance.h"

#include "bridge/host_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>

namespace vellumora::host {
namespace {
constexpr int kLockWaitMs = 5000;
} // namespace

SingleInstance::SingleInstance(const QString &dataDirectory, QObject *parent)
      : QObject(parent), m_path(socketPath(dataDirectory)), m_folderLock(QDir(dataDirectory).filePath(QLatin1String(kFolderLockName)))
{
    // Held for the program's life: never stale by age, only once its process is gone.
    m_folderLock.setStaleLockTime(0);
    // Restricts the socket to the current user; the option has to be set before listen() to take
    // effect.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath(const QString &dataDirectory)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    const QFileInfo info(dataDirectory);
    // canonicalFilePath() resolves symbolic links but returns an empty string for a missing
    // folder, hence the absolute path as fallback. Creating the folder between two calls can
    // therefore change the result if a link is on the way.
    const QString folder = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    // Sixteen hex digits, 64 bits of the hash, keep the name short however long the folder path
    // is, which matters because Unix socket paths have a small length limit.
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(folder).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(runtime).filePath(QStringLiteral("vellumora-%1.sock").arg(QString::fromLatin1(digest)));
}

SingleInstance::Claim SingleInstance::claim(const QString &file)
{
    // Without a socket path nothing can be handed over, so the folder lock alone decides.
    if (m_path.isEmpty())
        return m_folderLock.tryLock() ? Claim::Unavailable : Claim::InUse;
    // Two launches at once: the second waits until the first listens, then hands over.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs))
        logErrorLine("⚠️ Another launch holds the instance lock: going on without it");
    if (handOver(file))
        return Claim::HandedOver;
    // Nobody took the file, yet a held folder lock shows that its owner is still running. The lock
    // must be won before listen(), which deletes whatever socket is at the path.
    if (!m_folderLock.tryLock())
        return Claim::InUse;
    return listen() ? Claim::Primary : Claim::Unavailable;
}

qint64 SingleInstance::holder() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    return m_folderLock.getLockInfo(&pid, &host, &application) ? pid : 0;
}

bool SingleInstance::handOver(const QString &file)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kAnswerTimeoutMs))
        return false;
    // Compact JSON escapes line breaks inside strings, so the newline added here is the only one
    // and marks the end of the request.
    const QByteArray request = QJsonDocument(QJsonObject{{QStringLiteral("file"), file}}).toJson(QJsonDocument::Compact) + '\n';
    socket.write(request);
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
        return false;
    // The answer may arrive in pieces; the timeout applies to each wait, not to the whole
    // exchange.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

bool SingleInstance::listen()
{
    // What is left at the path answered nobody: a socket of an instance that ended.
    QLocalServer::removeServer(m_path);
    if (m_server.listen(m_path))
        return true;
    logErrorLine("⚠️ Other launches cannot reach this window: " + m_server.errorString().toStdString());
    return false;
}

void SingleInstance::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // readyRead can fire on part of a line. An incomplete request waits for more data until it
        // exceeds the limit, then the connection is dropped.
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxRequestBytes)
                socket->abort();
            return;
        }
        const QJsonObject request = QJsonDocument::fromJson(socket->readLine(kMaxRequestBytes)).object();
        const QJsonValue file = request.value(QStringLiteral("file"));
        // An empty string is a valid request for the window alone; a missing or non-string value
        // is refused.
        if (!file.isString()) {
            socket->abort();
            return;
        }
        socket->write("ok\n");
        // Unlike abort(), this lets the pending "ok" go out before the connection closes.
        socket->disconnectFromServer();
        logLine("🪟 Another launch asked for this window" + std::string(file.toString().isEmpty() ? "" : ", with a file to open"));
        emit activationRequested(file.toString());
    });
}

} // namespace vellumora::host
