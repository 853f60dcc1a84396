/*
 * Sets up and runs the backend as a child process in two steps: `init` fills a folder with keys,
 * certificates and a config, then `serve` runs on that config after it has been edited. start()
 * has to come first, because the file and pin accessors resolve their paths against the folder it
 * remembers. start() learns the port from the process's own output, which gathers in one buffer
 * shared with output().
 */
#include "fakes/backend_deployment.h"

#include "fakes/fake_oauth_provider.h"
#include "pki/certificates.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <openssl/pem.h>

namespace vellumora::testing {
namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A missing or unreadable file gives empty PEM, then a null key, and so an empty pin. The BIO
// reads the bytes in place, so `pem` has to outlive it.
QString pinOfPublicKeyFile(const QString &path)
{
    const QByteArray pem = readAll(path);
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY *key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    const std::string pin = key ? pki::spkiPinBase64(key) : std::string();
    EVP_PKEY_free(key);
    return QString::fromStdString(pin);
}
} // namespace

const QString BackendDeployment::kClientId = QStringLiteral("fake-client-id");
const QString BackendDeployment::kClientSecret = QStringLiteral("fake-client-secret-7d1c2e");

BackendDeployment::~BackendDeployment()
{
    stop();
}

QString BackendDeployment::start(const QString &directory, const FakeOAuthProvider *provider)
{
    m_directory = directory;
    QProcess init;
    init.setProcessChannelMode(QProcess::MergedChannels);
    init.start(QStringLiteral(VELLUMORA_BACKEND), {"init", "--dir", directory, "--hostname", "localhost", "--hostname", "127.0.0.1"});
    if (!init.waitForFinished(30000) || init.exitStatus() != QProcess::NormalExit || init.exitCode() != 0)
        return QStringLiteral("init failed: ") + QString::fromUtf8(init.readAll());

    const QString configPath = QDir(directory).filePath(QStringLiteral("backend.json"));
    QJsonObject config = QJsonDocument::fromJson(readAll(configPath)).object();
    // Port 0 lets the system pick a free port, so deployments can run side by side; the real
    // number is read back from the output below.
    config[QStringLiteral("listen")] = QJsonObject{{"address", "127.0.0.1"}, {"port", 0}};
    if (provider) {
        // toObject() returns copies, so each edited object has to be put back: settings into
        // providers, then providers into config.
        QJsonObject providers = config.value(QLatin1String("providers")).toObject();
        for (const QString &id : {QStringLiteral("dropbox"), QStringLiteral("googledrive")}) {
            QJsonObject settings = providers.value(id).toObject();
            settings[QStringLiteral("enabled")] = true;
            settings[QStringLiteral("client_id")] = kClientId;
            settings[QStringLiteral("client_secret")] = kClientSecret;
            settings[QStringLiteral("authorize_url")] = provider->authorizeUrl();
            settings[QStringLiteral("token_url")] = provider->tokenUrl();
            settings[QStringLiteral("revoke_url")] = provider->revokeUrl(id);
            providers[id] = settings;
        }
        config[QStringLiteral("providers")] = providers;
    }
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(config).toJson()) < 0)
        return QStringLiteral("cannot write ") + configPath;
    // Closing flushes the config to disk before the second process opens it.
    file.close();

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(VELLUMORA_BACKEND), {"serve", "--config", configPath});
    if (!m_process.waitForStarted())
        return QStringLiteral("the backend did not start");
    const QRegularExpression listening(QStringLiteral("\"event\":\"listening\".*\"port\":(\\d+)"));
    // Each wait lasts at most 100 ms and ends early when output arrives, so a silent backend is
    // given about 20 seconds.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output()));
        if (match.hasMatch()) {
            m_baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(match.captured(1));
            return QString();
        }
        if (m_process.state() != QProcess::Running)
            break;
        m_process.waitForReadyRead(100);
    }
    return QStringLiteral("the backend did not listen: ") + QString::fromUtf8(m_output);
}

void BackendDeployment::stop()
{
    // Makes stop() harmless before start() and when the destructor calls it a second time.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    m_process.waitForFinished();
}

QString BackendDeployment::caFile() const
{
    return QDir(m_directory).filePath(QStringLiteral("ca.pem"));
}

QString BackendDeployment::primaryPin() const
{
    const pki::Certificate authority = pki::readCertificatePem(readAll(caFile()).toStdString());
    return authority ? QString::fromStdString(pki::spkiPinBase64(authority.get())) : QString();
}

QString BackendDeployment::backupPin() const
{
    return pinOfPublicKeyFile(QDir(m_directory).filePath(QStringLiteral("backup-ca.pub")));
}

QString BackendDeployment::apiKey() const
{
    return QString::fromLatin1(readAll(QDir(m_directory).filePath(QStringLiteral("api.key"))).trimmed());
}

QByteArray BackendDeployment::output()
{
    // readAll() drains the process buffer. Appending keeps earlier text, so a line that arrives in
    // two pieces can still match in start().
    m_output += m_process.readAll();
    return m_output;
}

} // namespace vellumora::testing
