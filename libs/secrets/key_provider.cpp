/*
 * Gets the 32-byte storage key from a credential store or an owner-only file, and makes a random
 * one when none exists yet. loadStorageKey asks the store first: a key found there is returned, a
 * missing one is moved in from the file or freshly made, and a store that fails or stays silent
 * leads to loadOrCreateKeyFile. That function reads the file, creates it if missing, and reads
 * again if another instance was quicker. A key of the wrong size is refused rather than replaced.
 * KeychainCredentialStore turns QtKeychain's asynchronous jobs into blocking calls through
 * waitWithin.
 */
#include "secrets/key_provider.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <qt6keychain/keychain.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumora::ui {
namespace {
// Details of store failures only interest whoever debugs them: off unless asked for with
// QT_LOGGING_RULES="vellumora.secrets.debug=true".
Q_LOGGING_CATEGORY(lcSecrets, "vellumora.secrets", QtInfoMsg)

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// OPENSSL_cleanse is used because a plain memset before a release may be optimised away. data()
// detaches a shared QByteArray, so the wipe reaches the key itself only when this array is its
// sole holder.
void forget(QByteArray &key)
{
    if (!key.isEmpty())
        OPENSSL_cleanse(key.data(), size_t(key.size()));
    key.clear();
}

// Owns one file descriptor and closes it at the end of the scope. Calling close() earlier lets the
// caller see the result; m_fd then becomes -1, so the destructor does not close a number that may
// have been reused since.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool close()
    {
        const bool ok = m_fd < 0 || ::close(m_fd) == 0;
        m_fd = -1;
        return ok;
    }

private:
    int m_fd;
};

// read() may return less than asked for: if 20 of 32 bytes arrive, the next round asks for 12 at
// data + 20. An end of file before size bytes counts as failure, as does any error but an
// interrupted call.
bool readFully(int fd, char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size_t(size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

bool writeFully(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size_t(size));
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, yet the caller reports errno on failure, so it gets a
        // value here.
        if (put == 0)
            errno = EIO;
        if (put <= 0)
            return false;
        data += put;
        size -= put;
    }
    return true;
}

std::optional<QByteArray> randomKey()
{
    QByteArray key(kStorageKeySize, Qt::Uninitialized);
    // The array starts uninitialised, so it may only be handed out when RAND_bytes reports that it
    // filled it.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(key.size())) != 1) {
        qWarning().noquote() << "No secure random source: a storage key cannot be made";
        return std::nullopt;
    }
    return key;
}

// Missing is the only result that lets the caller create a file. Failed means something is there
// or could not be ruled out, and it must be left alone.
enum class FileRead { Read, Missing, Failed };

// Opens the file first and makes every check on the open descriptor, so the checks and the read
// concern the same file even if the name is changed meanwhile. key holds the key only when the
// result is Read.
FileRead readKeyFile(const QString &path, QByteArray &key)
{
    // A link in the key's place could hand over a key someone else controls: never followed.
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        // A symbolic link fails with ELOOP because of O_NOFOLLOW, even when its target is absent,
        // so it ends as Failed and not as Missing.
        if (errno == ENOENT)
            return FileRead::Missing;
        qWarning().noquote() << QStringLiteral("The storage key file %1 cannot be read: %2").arg(shown(path), systemError(errno));
        return FileRead::Failed;
    }
    struct stat info
    {};
    if (::fstat(file.get(), &info) != 0) {
        qWarning().noquote() << QStringLiteral("The storage key file %1 cannot be examined: %2").arg(shown(path), systemError(errno));
        return FileRead::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        qWarning().noquote() << QStringLiteral("The storage key file %1 is not a regular file").arg(shown(path));
        return FileRead::Failed;
    }
    // Never replaced: whatever was sealed with the old key would become unreadable for good.
    if (info.st_size != kStorageKeySize) {
        qWarning().noquote() << QStringLiteral("The storage key file %1 holds %2 bytes instead of %3")
                                    .arg(shown(path))
                                    .arg(qint64(info.st_size))
                                    .arg(kStorageKeySize);
        return FileRead::Failed;
    }
    // The mask covers all group and other bits: 0644 & 077 is 044, so the mode is cut to 0600,
    // while 0600 & 077 is 0. The key is read either way, since refusing it would lock the user out
    // of what it sealed.
    if ((info.st_mode & 077) != 0) {
        if (::fchmod(file.get(), kOwnerOnly) == 0)
            qWarning().noquote()
                << QStringLiteral("The storage key file %1 was readable by others; it is now readable only by you").arg(shown(path));
        else
            qWarning().noquote() << QStringLiteral("The storage key file %1 is readable by others and cannot be restricted: %2")
                                        .arg(shown(path), systemError(errno));
    }
    key = QByteArray(kStorageKeySize, Qt::Uninitialized);
    if (!readFully(file.get(), key.data(), key.size())) {
        forget(key);
        qWarning().noquote() << QStringLiteral("The storage key file %1 cannot be read").arg(shown(path));
        return FileRead::Failed;
    }
    return FileRead::Read;
}

// Syncing a file does not cover its directory entry, so the directory is synced too, to let the
// new name survive a crash. A failure is ignored: the key file is already complete and usable.
void syncDirectory(const QString &directory)
{
    Descriptor dir(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

// LostRace means the name was already taken when the finished file was to be linked, so the caller
// should read that file instead.
enum class FileCreate { Created, LostRace, Failed };

// The key is written to a private temporary file and only then given its name, so no one,
// not even a second instance starting at the same moment, ever sees a partial key file.
FileCreate createKeyFile(const QString &path, const QByteArray &key)
{
    // The temporary file sits beside the target because neither link() nor rename() works across
    // file systems. mkostemp replaces the six X characters in this buffer, which then holds the
    // real name.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        qWarning().noquote() << QStringLiteral("The storage key file %1 cannot be created: %2").arg(shown(path), systemError(errno));
        return FileCreate::Failed;
    }
    // mkstemp already gives 0600 at most; an unusual umask could have taken the owner's bits too.
    bool written = ::fchmod(file.get(), kOwnerOnly) == 0 && writeFully(file.get(), key.constData(), key.size()) && ::fsync(file.get()) == 0;
    // errno is saved at once, because the close and unlink calls below may overwrite it.
    int writeError = written ? 0 : errno;
    // Some file systems report a failed write only on close, so the file must close cleanly before
    // it gets its final name.
    if (!file.close() && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        ::unlink(temporary.constData());
        qWarning().noquote() << QStringLiteral("The storage key file %1 cannot be written: %2").arg(shown(path), systemError(writeError));
        return FileCreate::Failed;
    }
    const QByteArray target = QFile::encodeName(path);
    // link() refuses to replace an existing name, which settles a race between two instances.
    if (::link(temporary.constData(), target.constData()) != 0) {
        const int linkError = errno;
        if (linkError == EEXIST) {
            ::unlink(temporary.constData());
            return FileCreate::LostRace;
        }
        // Some file systems (FAT, some network mounts) have no hard links.
        if (std::rename(temporary.constData(), target.constData()) != 0) {
            const int renameError = errno;
            ::unlink(temporary.constData());
            qWarning().noquote()
                << QStringLiteral("The storage key file %1 cannot be created: %2").arg(shown(path), systemError(renameError));
            return FileCreate::Failed;
        }
    } else {
        ::unlink(temporary.constData());
    }
    syncDirectory(QFileInfo(path).absolutePath());
    return FileCreate::Created;
}

void warnKeptInFile(const QString &path)
{
    qWarning().noquote()
        << QStringLiteral("No credential store available: the storage key is kept in %1 (readable only by you)").arg(shown(path));
}

} // namespace

// Both done and the timer quit the loop, so only the finished flag tells an answer from a timeout.
// done refers to locals of this function and must not be called after it returns; start() ensures
// that by connecting through the context object, which is the loop itself.
bool waitWithin(int timeoutMs, const std::function<void(QObject *context, const std::function<void()> &done)> &start)
{
    QEventLoop loop;
    bool finished = false;
    start(&loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    // A quit() issued before exec() would be lost, so an answer given at once ends here.
    if (finished)
        return true;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Clicks and key presses stay queued, so the user cannot trigger other actions from inside
    // this nested loop.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished;
}

KeychainCredentialStore::KeychainCredentialStore(QString service, QString keyName, int timeoutMs)
      : m_service(std::move(service)), m_keyName(std::move(keyName)), m_timeoutMs(timeoutMs)
{}

// The result starts as Unavailable, and only a key found or a definite "no such entry" changes
// that. A missing application object, a timeout and any other error thus look the same to the
// caller.
CredentialStore::ReadResult KeychainCredentialStore::read()
{
    ReadResult result;
    if (!QCoreApplication::instance()) {
        qCDebug(lcSecrets) << "No application object: the credential store cannot be asked";
        return result;
    }
    // The job deletes itself once it finishes, even after we stopped waiting for it.
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_keyName);
    // QtKeychain's own fallback would keep the key in a plain settings file.
    job->setInsecureFallback(false);
    const bool answered = waitWithin(m_timeoutMs, [&](QObject *context, const std::function<void()> &done) {
        // The handler writes to the local result by reference. Tying the connection to context
        // cuts it when the wait ends, so a late job cannot touch a variable that is gone.
        QObject::connect(job, &QKeychain::Job::finished, context, [&result, done](QKeychain::Job *finished) {
            auto *reader = static_cast<QKeychain::ReadPasswordJob *>(finished);
            if (reader->error() == QKeychain::NoError)
                result = {ReadStatus::Found, reader->binaryData()};
            else if (reader->error() == QKeychain::EntryNotFound)
                result.status = ReadStatus::NotFound;
            else
                qCDebug(lcSecrets) << "The credential store failed to read, error" << reader->error() << reader->errorString();
            done();
        });
        // Started only after the connection is made, so that a job finishing at once is still
        // noticed.
        job->start();
    });
    if (!answered)
        qCDebug(lcSecrets) << "The credential store did not answer within" << m_timeoutMs << "ms";
    return result;
}

// True only when the store confirmed the write in time. False does not prove that nothing was
// stored, since a job that outlasts the wait is not cancelled.
bool KeychainCredentialStore::write(const QByteArray &key)
{
    if (!QCoreApplication::instance())
        return false;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_keyName);
    job->setInsecureFallback(false);
    job->setBinaryData(key);
    bool stored = false;
    const bool answered = waitWithin(m_timeoutMs, [&](QObject *context, const std::function<void()> &done) {
        QObject::connect(job, &QKeychain::Job::finished, context, [&stored, done](QKeychain::Job *finished) {
            stored = finished->error() == QKeychain::NoError;
            if (!stored)
                qCDebug(lcSecrets) << "The credential store failed to write, error" << finished->error() << finished->errorString();
            done();
        });
        job->start();
    });
    if (!answered)
        qCDebug(lcSecrets) << "The credential store did not answer within" << m_timeoutMs << "ms";
    return stored;
}

QString storageKeyFilePath(const QString &dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("storage.key"));
}

// Only a missing file leads to a new key; an unusable one gives nullopt. When createKeyFile finds
// the name taken, the fresh key is wiped and the winner's key is read, so both instances end up
// with the same one.
std::optional<QByteArray> loadOrCreateKeyFile(const QString &path)
{
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory)) {
        qWarning().noquote() << QStringLiteral("The data directory %1 cannot be created").arg(shown(directory));
        return std::nullopt;
    }
    QByteArray key;
    switch (readKeyFile(path, key)) {
    case FileRead::Read:
        return key;
    case FileRead::Failed:
        return std::nullopt;
    case FileRead::Missing:
        break;
    }
    std::optional<QByteArray> fresh = randomKey();
    if (!fresh)
        return std::nullopt;
    switch (createKeyFile(path, *fresh)) {
    case FileCreate::Created:
        return fresh;
    case FileCreate::Failed:
        forget(*fresh);
        return std::nullopt;
    case FileCreate::LostRace:
        forget(*fresh);
        break;
    }
    // Another instance created the file first: its key is the one to share.
    const FileRead again = readKeyFile(path, key);
    if (again == FileRead::Read)
        return key;
    if (again == FileRead::Missing)
        qWarning().noquote() << QStringLiteral("The storage key file %1 cannot be created: the name is taken").arg(shown(path));
    return std::nullopt;
}

// A store that answers decides the outcome: its key is returned, or nullopt if the size is wrong,
// without falling back to the file. The file is used when store is null, when it is unavailable,
// or when it has no key and refuses to take one.
std::optional<QByteArray> loadStorageKey(const QString &dataDirectory, CredentialStore *store, QByteArray *leftInFile)
{
    const QString path = storageKeyFilePath(dataDirectory);
    if (!store)
        return loadOrCreateKeyFile(path);

    CredentialStore::ReadResult answer = store->read();
    if (answer.status == CredentialStore::ReadStatus::Found) {
        if (answer.data.size() == kStorageKeySize) {
            QByteArray inFile;
            // isFile() follows links, so a link is ruled out separately; readKeyFile would refuse
            // it and log a warning about a file that is not needed here. A key equal to the
            // store's adds nothing and is wiped.
            if (leftInFile && QFileInfo(path).isFile() && !QFileInfo(path).isSymLink() && readKeyFile(path, inFile) == FileRead::Read
                && inFile != answer.data)
                *leftInFile = inFile;
            else
                forget(inFile);
            return answer.data;
        }
        // Replacing it would make everything sealed so far unreadable for good.
        qWarning().noquote() << QStringLiteral("The credential store holds a storage key of %1 bytes instead of %2")
                                    .arg(answer.data.size())
                                    .arg(kStorageKeySize);
        forget(answer.data);
        return std::nullopt;
    }

    if (answer.status == CredentialStore::ReadStatus::NotFound) {
        // The store works but has no key yet. A key an earlier run had to keep in the file
        // moves into it, so what that run sealed stays readable.
        const bool inFile = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
        std::optional<QByteArray> key = inFile ? loadOrCreateKeyFile(path) : randomKey();
        if (!key)
            return std::nullopt;
        if (store->write(*key)) {
            // The file goes only after the store has confirmed the key, so at least one copy
            // exists at every moment.
            if (inFile && !QFile::remove(path))
                qWarning().noquote()
                    << QStringLiteral("The storage key is now in the credential store but %1 cannot be removed").arg(shown(path));
            return key;
        }
        // The store refused the key, but the file still holds it, so the next run can open what
        // this one seals.
        if (inFile) {
            warnKeptInFile(path);
            return key;
        }
        // This key was never in a file, so it is dropped and the file code below makes its own. If
        // the store takes the dropped key after the wait ended, the next run finds two different
        // keys and hands the file's one out through leftInFile.
        forget(*key);
    }

    std::optional<QByteArray> key = loadOrCreateKeyFile(path);
    if (key)
        warnKeptInFile(path);
    return key;
}

} // namespace vellumora::ui
