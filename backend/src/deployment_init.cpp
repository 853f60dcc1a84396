/*
 * Builds a deployment folder in three stages: it checks that none of the files exists, makes the
 * keys, certificates and tokens in memory, then writes them out one by one. Until the last stage
 * nothing but the folder itself has been touched. The file names come from a default BackendConfig
 * that is itself written as backend.json, so the configuration and the files agree. Problems come
 * back as text, and an empty string means success.
 */
#include "deployment_init.h"

#include "backend_config.h"
#include "pki/certificates.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumora::backend {
namespace {
constexpr int kAuthorityDays = 3650;
constexpr int kServerDays = 825;

// Creates the file or fails, never replacing one. O_EXCL makes the existence check and the
// creation a single step, so a file that appears after the caller's own check is still refused.
// The mode is given at creation, so a private key is at no moment readable by others; the umask
// can only narrow it.
bool writeNewFile(const QString &path, const QByteArray &data, mode_t mode, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        *error = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // A short write counts as failure, and fsync must succeed too, so true means the system has
    // reported the data as flushed.
    const bool written = ::write(fd, data.constData(), size_t(data.size())) == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written)
        *error = QStringLiteral("cannot write %1").arg(path);
    return written;
}

// Gives the public half only, as PEM, or an empty array when OpenSSL fails.
QByteArray publicKeyPem(EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (bio && PEM_write_bio_PUBKEY(bio, key) == 1) {
        char *data = nullptr;
        // The pointer is into the BIO's own buffer, so the bytes are copied before BIO_free
        // releases it.
        const long length = BIO_get_mem_data(bio, &data);
        pem = QByteArray(data, int(length));
    }
    BIO_free(bio);
    return pem;
}

// 32 random bytes as 43 URL-safe characters.
QByteArray randomToken()
{
    unsigned char bytes[32];
    // The caller takes an empty token as failure. Otherwise 256 bits fill 42 characters of 6 bits,
    // and the 4 bits left over need a 43rd.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
} // namespace

QString initDeployment(const QString &directory, const QStringList &hostnames, QString *summary)
{
    if (hostnames.isEmpty())
        return QStringLiteral("name at least one --hostname for the server certificate");
    BackendConfig config;
    config.hostnames = hostnames;
    config.directory = QDir(directory).absolutePath();
    const QString configPath = config.resolve(QStringLiteral("backend.json"));
    const QString backupKeyPath = config.resolve(QStringLiteral("backup-ca.key"));
    // This list has to match the files written below: a path left out of it would be noticed only
    // by writeNewFile, after other files had been created.
    const QStringList made = {configPath,
                              config.resolve(config.caCertificateFile),
                              config.resolve(config.caKeyFile),
                              backupKeyPath,
                              config.resolve(config.backupCaPublicKeyFile),
                              config.resolve(config.serverCertificateFile),
                              config.resolve(config.serverKeyFile),
                              config.resolve(config.stateKeyFile),
                              config.resolve(config.apiKeyFile)};
    for (const QString &path : made) {
        // exists() follows links and is false for a dangling one, hence the separate test for a
        // link.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return QStringLiteral("%1 exists: a deployment is already set up there, and nothing was changed").arg(path);
    }
    // mkpath also succeeds on a folder that is already there, and chmod then narrows that one to
    // its owner as well.
    if (!QDir().mkpath(config.directory) || ::chmod(QFile::encodeName(config.directory).constData(), 0700) != 0)
        return QStringLiteral("cannot create the folder %1").arg(config.directory);

    const pki::Key caKey = pki::generateP256Key();
    // No certificate is made for the backup key: its public half goes to a file of its own and its
    // pin into the summary.
    const pki::Key backupKey = pki::generateP256Key();
    const pki::Key serverKey = pki::generateP256Key();
    const pki::Certificate ca = caKey ? pki::makeCaCertificate(caKey.get(), "Vellumora Service Authority", kAuthorityDays) : nullptr;
    std::vector<std::string> names;
    for (const QString &name : hostnames)
        names.push_back(name.toStdString());
    // A failure travels down as null: without caKey there is no ca, and without ca or serverKey no
    // server. Testing server below therefore covers all of them, and only backupKey needs its own
    // test.
    const pki::Certificate server
        = ca && serverKey ? pki::makeServerCertificate(ca.get(), caKey.get(), serverKey.get(), names, kServerDays) : nullptr;
    const QByteArray stateKey = randomToken();
    const QByteArray apiKey = randomToken();
    if (!server || !backupKey || stateKey.isEmpty() || apiKey.isEmpty())
        return QStringLiteral("the keys and certificates cannot be made: the crypto library failed");

    const QByteArray caPem = QByteArray::fromStdString(pki::certificatePem(ca.get()));
    QString error;
    // The chain stops at the first failure, so error describes that one. The configuration comes
    // last and is reached only once the other files are complete. In the server's file its own
    // certificate stands before the authority's, the order TLS expects of a chain.
    const bool written
        = writeNewFile(config.resolve(config.caKeyFile), QByteArray::fromStdString(pki::privateKeyPem(caKey.get())), 0600, &error)
          && writeNewFile(backupKeyPath, QByteArray::fromStdString(pki::privateKeyPem(backupKey.get())), 0600, &error)
          && writeNewFile(config.resolve(config.backupCaPublicKeyFile), publicKeyPem(backupKey.get()), 0644, &error)
          && writeNewFile(config.resolve(config.serverKeyFile), QByteArray::fromStdString(pki::privateKeyPem(serverKey.get())), 0600,
                          &error)
          && writeNewFile(config.resolve(config.stateKeyFile), stateKey + '\n', 0600, &error)
          && writeNewFile(config.resolve(config.apiKeyFile), apiKey + '\n', 0600, &error)
          && writeNewFile(config.resolve(config.caCertificateFile), caPem, 0644, &error)
          && writeNewFile(config.resolve(config.serverCertificateFile),
                          QByteArray::fromStdString(pki::certificatePem(server.get())) + caPem, 0644, &error)
          // Client secrets are added to it later: it is the owner's alone too.
          && writeNewFile(configPath, QJsonDocument(config.toJson()).toJson(QJsonDocument::Indented), 0600, &error);
    if (!written)
        return error;
    *summary = QStringLiteral("Deployment created in %1\n"
                              "  configuration:         %2 (add the providers' client ids and secrets, then enable them)\n"
                              "  authority certificate: %3 (give it to desktop programs that use this service)\n"
                              "  API key:               in %4 (%5 characters)\n"
                              "  pin:                   %6\n"
                              "  backup pin:            %7 (keep %8 offline)\n")
                   .arg(config.directory, configPath, config.resolve(config.caCertificateFile), config.resolve(config.apiKeyFile))
                   .arg(apiKey.size())
                   .arg(QString::fromStdString(pki::spkiPinBase64(ca.get())), QString::fromStdString(pki::spkiPinBase64(backupKey.get())),
                        backupKeyPath);
    return {};
}

} // namespace vellumora::backend
