/*
 * Runs the real backend program against two fake OAuth providers and checks it from outside, over
 * HTTPS, as devices would. `initTestCase` creates a deployment, points its configuration at the
 * fakes, starts the service and learns its port from the log; the cases then send requests through
 * `call` and `enroll`. Qt Test runs the slots in the order they are declared, and that matters:
 * they share one service, one hourly enrollment allowance and the list of secrets that the log is
 * searched for near the end. The last three cases test quota, seats and state signing directly,
 * without the service.
 */
#include "backend_client.h"
#include "fakes/fake_oauth_provider.h"
#include "pki/certificates.h"
#include "client_limits.h"
#include "state_signer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

using namespace vellumora;
using namespace backend_client;

namespace {
// Written into the service's configuration and also given to the fakes, so that both sides agree
// on the client.
const QString kClientId = QStringLiteral("fake-client-id");
const QString kClientSecret = QStringLiteral("fake-client-secret-7d1c2e");
// The configuration written here names no redirects, so the service has to accept this address
// with what `init` left in place. Nothing needs to listen on it, since `consent` reads the
// redirect without following it.
const QString kCallback = QStringLiteral("http://localhost:8080/oauth/callback");
// These limits go into the service's configuration, and the cases compute their expectations from
// them. The share of one address stays below the total: with 6 of 8, a second address still finds
// two places when the first has used up its own.
constexpr int kMaxConnections = 8;
constexpr int kMaxConnectionsPerAddress = 6;
// Must cover what the cases before `enrollmentsFromOneAddressAreLimited` enroll from this address,
// 22 devices in a full run. A new row that calls `enroll` uses one more; past 30 the later cases
// would get 429 where they need a certificate.
constexpr int kEnrollmentsPerHour = 30;
constexpr int kProviderCallsPerAddress = 2;

// A file that cannot be opened reads as empty, so a missing key or certificate shows up in the
// check that uses it and not here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 64 characters lie within the 43 to 128 that PKCE allows for a verifier. Another letter gives
// another valid verifier, which is how a wrong one is made: 'w' at the authorisation, 'x' at the
// exchange.
QString verifierOf(char fill)
{
    return QString(64, QLatin1Char(fill));
}

// Computed here independently of the service, so that its challenge is compared with a second
// calculation. A SHA-256 digest of 32 bytes becomes 43 characters of URL-safe base64 once the
// padding is left off.
QString challengeOf(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A client certificate signed by the given authority key without enrollment, valid from
// daysFrom to daysTo around now.
Identity certificateSignedBy(const X509 *authority, EVP_PKEY *authorityKey, int daysFrom, int daysTo)
{
    // The certificate gets a fresh key of its own, returned with it, so the device can complete
    // the TLS handshake and it is the certificate alone that gets judged.
    const pki::Key key = pki::generateP256Key();
    X509 *certificate = X509_new();
    // The field counts from zero: 2 means an X.509 version 3 certificate.
    X509_set_version(certificate, 2);
    // A random serial from 1 to 2^30 - 1. The service never issued it, so it has no enrollment to
    // find under it.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), long(QRandomGenerator::global()->bounded(1, 1 << 30)));
    // Offsets in seconds from now; negative days lie in the past. From -30 to -1 gives a
    // certificate that ran out yesterday, from -1 to 30 one that is valid today. Starting a day
    // back keeps the second kind from being judged not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate), long(daysFrom) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate), long(daysTo) * 86400);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Vellumora Desktop intruder"), -1, -1, 0);
    // The issuer is copied from the authority and the signature made with `authorityKey`. The two
    // must belong together, or the certificate would fail for a reason the row does not name.
    X509_set_issuer_name(certificate, X509_get_subject_name(authority));
    X509_set_pubkey(certificate, key.get());
    X509_sign(certificate, authorityKey, EVP_sha256());
    Identity identity{pki::certificatePem(certificate), pki::privateKeyPem(key.get()),
                      QString::fromStdString(pki::serialHexOf(certificate))};
    X509_free(certificate);
    return identity;
}
// A signing request made by hand, to be refused: curve, subject entries in the order given,
// one DNS name, and optionally a signature that no longer matches.
std::string handMadeRequest(int curve, const QList<std::pair<const char *, QString>> &subject, const QString &dnsName, bool breakSignature)
{
    // The key is made on the requested curve and used for both the public key and the signature,
    // so a request on P-384 is consistent in itself and differs just in its curve. The key is not
    // handed back, because no certificate is expected for such a request.
    EVP_PKEY *key = EVP_EC_gen(OBJ_nid2sn(curve));
    X509_REQ *request = X509_REQ_new();
    X509_REQ_set_version(request, 0);
    X509_NAME *name = X509_REQ_get_subject_name(request);
    // Entries are appended in list order, and that order becomes part of the encoded subject. This
    // is what lets the "wrong subject order" row differ from a good request without changing a
    // value.
    for (const auto &[field, value] : subject)
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(value.toUtf8().constData()), -1, -1,
                                   0);
    X509_REQ_set_pubkey(request, key);
    STACK_OF(X509_EXTENSION) *extensions = sk_X509_EXTENSION_new_null();
    const QByteArray san = "DNS:" + dnsName.toUtf8();
    sk_X509_EXTENSION_push(extensions, X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, san.constData()));
    // The extensions are encoded into the request here, so the stack and its members can be freed
    // right after. It has to happen before signing, since the signature covers them.
    X509_REQ_add_extensions(request, extensions);
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    X509_REQ_sign(request, key, EVP_sha256());
    if (breakSignature) {
        // Changed after signing: the signature no longer covers the subject.
        X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(request), "L", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("X"), -1,
                                   -1, 0);
    }
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509_REQ(bio, request);
    char *data = nullptr;
    // `data` points into the memory the BIO owns, so the text is copied into `pem` before the BIO
    // is freed.
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, size_t(length));
    BIO_free(bio);
    X509_REQ_free(request);
    EVP_PKEY_free(key);
    return pem;
}
} // namespace

// The members hold what outlasts a single case: the running service, its log so far, the fakes and
// the count of enrollments. A case that changes a fake's mode must set it back, since later cases
// use the same object.
class TestBackend : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A folder inside `m_dir` that `init` fills with keys, certificates and configuration. It goes
    // away with the temporary folder, keys included.
    QString m_deployment;
    QProcess m_backend;
    // Everything the service has printed that was read so far, its error output too. It is never
    // cleared: the port is found in it at the start and the search for secrets needs the whole of
    // it.
    QByteArray m_log;
    QString m_base;
    QString m_apiKey;
    // Each fake must live as long as the service may call it, since the configuration holds its
    // addresses.
    std::unique_ptr<testing::FakeOAuthProvider> m_dropbox;
    std::unique_ptr<testing::FakeOAuthProvider> m_drive;
    // Codes, verifiers, states and tokens that the cases have used and that must not turn up in
    // the log. An entry must not be empty, because a search for an empty text always succeeds and
    // would fail the log check.
    QStringList m_secretsSeen;
    // Successful enrollments from this address, kept in step with the service's own count by
    // `askToEnroll`. It tells the limit case how many are left.
    int m_enrolled = 0;
    // Enrolled by the first row of the revocation case and reused by the others, so that six rows
    // cost one enrollment.
    std::optional<Identity> m_revokingDevice;

    QStringList withApiKey() const { return {QStringLiteral("Authorization: Bearer ") + m_apiKey}; }

    // Runs the program to its end and returns both output streams merged, so an error message is
    // found whichever stream it went to. A crash gives -1, which differs from 0 like an ordinary
    // failure; callers that expect a refusal therefore also look for its message.
    QString run(const QStringList &arguments, int *exitCode)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VELLUMORA_BACKEND), arguments);
        process.waitForFinished(60000);
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAll());
    }

    // Trusts the deployment's own authority and nothing else, so each request also checks that the
    // service presents a certificate from it. It only reads members, which lets several threads
    // use it at once.
    Answer call(const QString &method, const QString &path, const QByteArray &body = {}, const QStringList &headers = {},
                const Identity *identity = nullptr)
    {
        return backend_client::call(m_base, QDir(m_deployment).filePath(QStringLiteral("ca.pem")), method, path, body, headers, identity);
    }

    // Enrollments that may succeed have to go through here. If one were sent with plain `call`,
    // `m_enrolled` would stay one behind the service, and the limit case would meet the refusal
    // before its count reached 30.
    Answer askToEnroll(const QJsonObject &body, const QStringList &headers)
    {
        const Answer answer = call(QStringLiteral("POST"), QStringLiteral("/device/enroll"), jsonBody(body), headers);
        if (answer.status == 200)
            ++m_enrolled;
        return answer;
    }

    // Pairs the key made with the request with the certificate that came back. A refused
    // enrollment is not reported here: the certificate and serial are then empty, and the caller's
    // next check fails.
    Identity enroll(QString *deviceId = nullptr)
    {
        const auto [body, key] = newDevice(deviceId);
        const Answer answer = askToEnroll(body, withApiKey());
        return {answer.json().value(QLatin1String("certificate")).toString().toStdString(), key,
                answer.json().value(QLatin1String("serial")).toString()};
    }

    // The backend's answer to an authorisation, and the code the fake provider gives when the
    // browser follows it.
    std::pair<Answer, QString> authorizeAndConsent(const Identity &device, const QString &provider, const QString &verifier)
    {
        // The authorisation needs the device's certificate, while the step at the provider does
        // not, just as a browser would have none. If the authorisation is refused there is no
        // address to follow, and the code comes back empty.
        const Answer authorized
            = call(QStringLiteral("POST"), QStringLiteral("/oauth/authorize/") + provider,
                   jsonBody({{"code_verifier", verifier}, {"redirect_uri", kCallback}, {"state", QJsonValue()}}), {}, &device);
        return {authorized, consent(authorized.json().value(QLatin1String("authorization_url")).toString())};
    }

    // Reads the configuration, lets `change` edit it and writes the whole of it back, so settings
    // that `change` leaves alone survive. The file is closed when the function returns, which puts
    // the content on disk before the service is started with it.
    void writeConfig(const std::function<void(QJsonObject &)> &change)
    {
        const QString path = QDir(m_deployment).filePath(QStringLiteral("backend.json"));
        QJsonObject config = QJsonDocument::fromJson(readAll(path)).object();
        change(config);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(config).toJson());
    }

private slots:
    void initTestCase()
    {
        // curl's global setup comes before the first request and before any thread exists, as it
        // is not safe to run beside other threads in every build of curl.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_deployment = m_dir.filePath(QStringLiteral("deployment"));
        int code = -1;
        const QString output = run({"init", "--dir", m_deployment, "--hostname", "localhost", "--hostname", "127.0.0.1"}, &code);
        QVERIFY2(code == 0, qPrintable(output));
        m_apiKey = QString::fromLatin1(readAll(QDir(m_deployment).filePath(QStringLiteral("api.key"))).trimmed());
        // Also catches a key file that could not be read, which would give a length of 0. An empty
        // key here would make the later checks on keys meaningless.
        QCOMPARE(m_apiKey.size(), 43);
        // Setting up a deployment must not print the key, since such output tends to be kept.
        QVERIFY(!output.contains(m_apiKey));

        m_dropbox = std::make_unique<testing::FakeOAuthProvider>(kClientId, kClientSecret);
        m_drive = std::make_unique<testing::FakeOAuthProvider>(kClientId, kClientSecret);
        writeConfig([this](QJsonObject &config) {
            // Port 0 lets the system pick a free one, so test runs do not collide. The real number
            // is known only once the service reports it.
            config[QStringLiteral("listen")] = QJsonObject{{"address", "127.0.0.1"}, {"port", 0}};
            QJsonObject limits = config.value(QLatin1String("limits")).toObject();
            // Short limits keep the cases quick and give them their margins. A slow provider is
            // given up after 2 seconds, and a connection that does not finish its request head is
            // closed after 3; the cases on silent connections measure against that 3.
            limits[QStringLiteral("provider_timeout_seconds")] = 2;
            limits[QStringLiteral("read_timeout_seconds")] = 3;
            limits[QStringLiteral("max_connections")] = kMaxConnections;
            limits[QStringLiteral("max_connections_per_address")] = kMaxConnectionsPerAddress;
            limits[QStringLiteral("enrollments_per_address_per_hour")] = kEnrollmentsPerHour;
            limits[QStringLiteral("provider_calls_per_address")] = kProviderCallsPerAddress;
            config[QStringLiteral("limits")] = limits;
            QJsonObject providers = config.value(QLatin1String("providers")).toObject();
            // The pairs carry plain pointers just for this loop; the fakes still belong to the
            // members. Each provider's existing entry is read first and then changed, so members
            // not set here keep their values.
            for (const auto &[id, fake] :
                 {std::pair{QStringLiteral("dropbox"), m_dropbox.get()}, std::pair{QStringLiteral("googledrive"), m_drive.get()}}) {
                QJsonObject provider = providers.value(id).toObject();
                provider[QStringLiteral("enabled")] = true;
                provider[QStringLiteral("client_id")] = kClientId;
                provider[QStringLiteral("client_secret")] = kClientSecret;
                provider[QStringLiteral("authorize_url")] = fake->authorizeUrl();
                provider[QStringLiteral("token_url")] = fake->tokenUrl();
                provider[QStringLiteral("revoke_url")] = fake->revokeUrl(id);
                providers[id] = provider;
            }
            config[QStringLiteral("providers")] = providers;
        });

        m_backend.setProcessChannelMode(QProcess::MergedChannels);
        m_backend.start(QStringLiteral(VELLUMORA_BACKEND),
                        {"serve", "--config", QDir(m_deployment).filePath(QStringLiteral("backend.json"))});
        QVERIFY(m_backend.waitForStarted());
        const QRegularExpression listening(QStringLiteral("\"event\":\"listening\".*\"port\":(\\d+)"));
        QRegularExpressionMatch match;
        // The output may arrive in pieces that split a line, so each round appends to `m_log` and
        // searches all of it again. This waits up to 20 seconds in steps of at most 100 ms, and no
        // request is sent before the service says it is listening.
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_backend.waitForReadyRead(100);
                m_log += m_backend.readAll();
                match = listening.match(QString::fromUtf8(m_log));
                return match.hasMatch();
            },
            20000));
        m_base = QStringLiteral("https://127.0.0.1:%1").arg(match.captured(1));
    }

    void cleanupTestCase()
    {
        // Asks the service to end and waits for it, so the process is gone before its deployment
        // folder is removed. curl is shut down last, when no request can follow.
        m_backend.terminate();
        m_backend.waitForFinished();
        curl_global_cleanup();
    }

    void initLeavesKeysToTheOwnerAndNeverOverwrites()
    {
        // The mask keeps the permission bits of owner, group and others, and the comparison is
        // exact: 0600 passes, while 0640 fails because the group could read, and so does 0400. The
        // configuration is in the list because it holds the client secrets.
        for (const char *file : {"ca.key", "backup-ca.key", "server.key", "state.key", "api.key", "backend.json"}) {
            struct stat status
            {};
            QCOMPARE(::stat(QFile::encodeName(QDir(m_deployment).filePath(QLatin1String(file))).constData(), &status), 0);
            QVERIFY2((status.st_mode & 0777) == 0600, file);
        }
        const QByteArray before = readAll(QDir(m_deployment).filePath(QStringLiteral("ca.key")));
        int code = 0;
        // A second `init` on the same folder has to fail and name the reason. Comparing the key's
        // bytes proves that it failed before writing: a new authority key would make the
        // certificates already issued worthless.
        const QString output = run({"init", "--dir", m_deployment, "--hostname", "localhost"}, &code);
        QVERIFY(code != 0);
        QVERIFY2(output.contains(QStringLiteral("exists")), qPrintable(output));
        QCOMPARE(readAll(QDir(m_deployment).filePath(QStringLiteral("ca.key"))), before);
    }

    // Each row pairs a configuration with a part of the message that must come out, which has to
    // name the setting at fault. The rows run from text that is not JSON, through wrong types and
    // unknown names, to a file that does not exist.
    void aBadConfigurationStopsTheServiceWithItsReason_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray("{listen") << "is not a JSON object";
        QTest::newRow("port of the wrong kind") << QByteArray("{\"listen\":{\"port\":\"8443\"}}") << "listen.port must be a whole number";
        QTest::newRow("unknown provider") << QByteArray("{\"providers\":{\"onedrive\":{}}}") << "providers.onedrive is not a provider";
        QTest::newRow("enabled without credentials")
            << QByteArray("{\"providers\":{\"dropbox\":{\"enabled\":true}}}") << "providers.dropbox is enabled without client_id";
        QTest::newRow("database of another kind") << QByteArray("{\"database\":\"mysql://db.example/devices\"}")
                                                  << "database must be empty (the SQLite file files.database) or a postgresql:// URL";
        QTest::newRow("missing authority") << QByteArray("{\"files\":{\"ca_certificate\":\"nowhere.pem\"}}") << "nowhere.pem";
    }

    void aBadConfigurationStopsTheServiceWithItsReason()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, reason);
        // A file of its own, so the configuration of the service already running stays untouched.
        // Each row overwrites it.
        const QString path = QDir(m_deployment).filePath(QStringLiteral("bad.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(config);
        // Closed before the program starts, because the text may still sit in the buffer and the
        // program would read an empty file.
        file.close();
        int code = 0;
        const QString output = run({"serve", "--config", path}, &code);
        // The exit code alone would also accept a crash, so the message is checked too.
        QVERIFY(code != 0);
        QVERIFY2(output.contains(reason), qPrintable(output));
    }

    // The test puts the real key in place of %1. "%1x" is therefore the right key with one
    // character too many, which a comparison of just the beginning would let through; "short" has
    // no placeholder and is sent as it stands.
    void providerConfigurationNeedsTheApiKey_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<long>("status");
        QTest::newRow("right key") << QStringList{QStringLiteral("Authorization: Bearer %1")} << 200L;
        QTest::newRow("wrong key") << QStringList{QStringLiteral("Authorization: Bearer %1x")} << 401L;
        QTest::newRow("key cut short") << QStringList{QStringLiteral("Authorization: Bearer short")} << 401L;
        QTest::newRow("no key") << QStringList{} << 401L;
    }

    void providerConfigurationNeedsTheApiKey()
    {
        QFETCH(QStringList, headers);
        QFETCH(long, status);
        // Changes the row's own copy of the headers, so the data stays as it was.
        for (QString &header : headers)
            header.replace(QStringLiteral("%1"), m_apiKey);
        const Answer answer = call(QStringLiteral("GET"), QStringLiteral("/config/providers"), {}, headers);
        QCOMPARE(answer.status, status);
        // A refused request has no provider list to look at.
        if (status != 200)
            return;
        const QJsonObject providers = answer.json().value(QLatin1String("providers")).toObject();
        for (const char *id : {"dropbox", "googledrive"}) {
            QCOMPARE(providers.value(QLatin1String(id)).toObject().value(QLatin1String("enabled")), QJsonValue(true));
            QCOMPARE(providers.value(QLatin1String(id)).toObject().value(QLatin1String("requiresMtls")), QJsonValue(true));
        }
        QCOMPARE(answer.json().value(QLatin1String("version")).toString(), QStringLiteral("1"));
        QCOMPARE(answer.json().value(QLatin1String("cacheTtl")).toInt(), 3600);
    }

    void thePinsAreTheAuthoritysKeyHashes()
    {
        // Asked without key or certificate: a desktop needs the pins before it has either.
        const Answer answer = call(QStringLiteral("GET"), QStringLiteral("/public/ca-certificate-pin"));
        QCOMPARE(answer.status, 200L);
        const pki::Certificate authority
            = pki::readCertificatePem(readAll(QDir(m_deployment).filePath(QStringLiteral("ca.pem"))).toStdString());
        const pki::Key backup = pki::readPrivateKeyPem(readAll(QDir(m_deployment).filePath(QStringLiteral("backup-ca.key"))).toStdString());
        // The expected pins come from the deployment's files, the authority's from its certificate
        // and the backup's directly from its private key. A pin covers the public key, so either
        // source will do.
        QCOMPARE(answer.json().value(QLatin1String("sha256_base64")).toString().toStdString(), pki::spkiPinBase64(authority.get()));
        QCOMPARE(answer.json().value(QLatin1String("backup_pin_base64")).toString().toStdString(), pki::spkiPinBase64(backup.get()));
        // Two equal pins would leave nothing to fall back on if the authority's key had to be
        // replaced.
        QVERIFY(pki::spkiPinBase64(authority.get()) != pki::spkiPinBase64(backup.get()));
    }

    // Without the key nothing is issued and nothing is counted against the address.
    void enrollmentNeedsTheApiKey_data() { providerConfigurationNeedsTheApiKey_data(); }

    void enrollmentNeedsTheApiKey()
    {
        QFETCH(QStringList, headers);
        QFETCH(long, status);
        for (QString &header : headers)
            header.replace(QStringLiteral("%1"), m_apiKey);
        // Sent through `askToEnroll`, because the row with the right key really enrolls a device
        // and has to be counted.
        const Answer answer = askToEnroll(newDevice().first, headers);
        QCOMPARE(answer.status, status);
        if (status == 200) {
            QVERIFY(answer.json().value(QLatin1String("certificate")).toString().startsWith(QLatin1String("-----BEGIN CERTIFICATE")));
        } else {
            // The same sound request is refused for its missing or wrong key, so the answer must
            // speak of the key and not of the request.
            QVERIFY2(QString::fromUtf8(answer.body).contains(QLatin1String("API key")), answer.body.constData());
        }
    }

    void enrollmentIssuesACertificateOfTheAuthority()
    {
        QString deviceId;
        const Identity device = enroll(&deviceId);
        const pki::Certificate issued = pki::readCertificatePem(device.certificatePem);
        QVERIFY(issued);
        const pki::Certificate authority
            = pki::readCertificatePem(readAll(QDir(m_deployment).filePath(QStringLiteral("ca.pem"))).toStdString());
        // The store holds the deployment's authority and nothing else, so verification succeeds
        // only if that authority signed the certificate. The store takes its own reference, and
        // `authority` keeps the one it has.
        X509_STORE *store = X509_STORE_new();
        X509_STORE_add_cert(store, authority.get());
        X509_STORE_CTX *context = X509_STORE_CTX_new();
        X509_STORE_CTX_init(context, store, issued.get(), nullptr);
        QCOMPARE(X509_verify_cert(context), 1);
        X509_STORE_CTX_free(context);
        X509_STORE_free(store);
        // The name is built from the device's id, so a certificate made out to another device
        // would not match.
        QCOMPARE(X509_check_host(issued.get(), qPrintable(deviceId + QStringLiteral(".devices.vellumora.app")), 0, 0, nullptr), 1);
        // The serial in the answer has to be the one inside the certificate, in the same spelling.
        QCOMPARE(device.serial.toStdString(), pki::serialHexOf(issued.get()));
        int dayDiff = 0;
        int secondDiff = 0;
        // The difference is split into whole days and the seconds left over. Only the days are
        // compared, so 90 days and some hours would pass, while 89 days and 23 hours would not.
        ASN1_TIME_diff(&dayDiff, &secondDiff, X509_get0_notBefore(issued.get()), X509_get0_notAfter(issued.get()));
        QCOMPARE(dayDiff, 90);
    }

    // `change` picks the one thing the test spoils in an otherwise sound enrollment, and `reason`
    // is a part of the expected answer. A word no branch knows falls through to the last one and
    // removes the model, which is how the "model" row works.
    void badEnrollmentsAreRefusedWithTheirReason_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        QTest::newRow("garbage") << "csr"
                                 << "not a PEM";
        QTest::newRow("another device's id") << "device_id"
                                             << "the subject must be";
        // The same id as in the signing request, only in capitals, so it is refused for its form
        // and not for belonging to another device.
        QTest::newRow("upper-case id") << "upper"
                                       << "UUID";
        QTest::newRow("web platform") << "platform"
                                      << "platform";
        QTest::newRow("missing model") << "model"
                                       << "device_model must be a text";
        QTest::newRow("empty model") << "empty model"
                                     << "device_model must be 1 to 128 printable characters";
        QTest::newRow("model with a line break") << "line break"
                                                 << "device_model must be 1 to 128 printable characters";
        // Sends 129 characters, one more than the 128 allowed.
        QTest::newRow("system version too long") << "long version"
                                                 << "os_version must be 1 to 128 printable characters";
        QTest::newRow("wrong curve") << "p384"
                                     << "P-256";
        QTest::newRow("wrong subject order") << "order"
                                             << "the subject must be";
        QTest::newRow("bad signature") << "signature"
                                       << "signature";
    }

    void badEnrollmentsAreRefusedWithTheirReason()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        QString id;
        // The key that goes with the request is dropped, since no certificate should come back.
        QJsonObject body = newDevice(&id).first;
        if (change == QLatin1String("csr"))
            body[QStringLiteral("csr")]
                = QStringLiteral("-----BEGIN CERTIFICATE REQUEST-----\nnonsense\n-----END CERTIFICATE REQUEST-----\n");
        else if (change == QLatin1String("device_id"))
            body[QStringLiteral("device_id")] = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        else if (change == QLatin1String("upper"))
            body[QStringLiteral("device_id")] = id.toUpper();
        else if (change == QLatin1String("platform"))
            body[QStringLiteral("platform")] = QStringLiteral("web");
        else if (change == QLatin1String("p384") || change == QLatin1String("order") || change == QLatin1String("signature")) {
            // The subject as the service wants it. The curve and signature rows use it unchanged
            // in the request they sign, which leaves the named defect as the cause of the refusal.
            const QList<std::pair<const char *, QString>> inOrder = {{"CN", QStringLiteral("Vellumora Desktop ") + id},
                                                                     {"O", QStringLiteral("Vellumora")},
                                                                     {"OU", QStringLiteral("Desktop-desktop")}};
            // Swaps the first two entries: O, CN, OU instead of CN, O, OU. The values are all
            // correct, so a check that ignored the order would let this request pass.
            const QList<std::pair<const char *, QString>> reordered = {inOrder[1], inOrder[0], inOrder[2]};
            body[QStringLiteral("csr")] = QString::fromStdString(
                handMadeRequest(change == QLatin1String("p384") ? NID_secp384r1 : NID_X9_62_prime256v1,
                                change == QLatin1String("order") ? reordered : inOrder, id + QStringLiteral(".devices.vellumora.app"),
                                change == QLatin1String("signature")));
        } else if (change == QLatin1String("empty model"))
            body[QStringLiteral("device_model")] = QString();
        else if (change == QLatin1String("line break"))
            body[QStringLiteral("device_model")] = QStringLiteral("Test\nMachine");
        else if (change == QLatin1String("long version"))
            body[QStringLiteral("os_version")] = QString(129, QLatin1Char('9'));
        else
            body.remove(QStringLiteral("device_model"));
        // Sent with the right key, so a refusal is about the content. Plain `call` is enough here
        // because none of these rows may enroll a device.
        const Answer answer = call(QStringLiteral("POST"), QStringLiteral("/device/enroll"), jsonBody(body), withApiKey());
        QCOMPARE(answer.status, 400L);
        // In the signature row the added entry spoils the subject as well, yet the answer must
        // speak of the signature. So that check has to come first, before the subject is believed.
        QVERIFY2(QString::fromUtf8(answer.body).contains(reason), answer.body.constData());
    }

    // 401 stands for no certificate at all and 403 for one that was shown but is not accepted. The
    // service must answer these over HTTP: a handshake broken off would leave the status at 0 and
    // fail the row.
    void theOAuthStepsNeedAnEnrolledDevice_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<long>("status");
        QTest::newRow("no certificate") << "none" << 401L;
        QTest::newRow("another authority") << "stranger" << 403L;
        QTest::newRow("expired") << "expired" << 403L;
        QTest::newRow("never enrolled") << "unknown" << 403L;
    }

    void theOAuthStepsNeedAnEnrolledDevice()
    {
        QFETCH(QString, who);
        QFETCH(long, status);
        // The deployment's own authority and key are read so that the "expired" and "unknown"
        // certificates carry a genuine signature. That leaves the dates to refuse the first, and
        // the missing enrollment to refuse the second.
        const pki::Certificate authority
            = pki::readCertificatePem(readAll(QDir(m_deployment).filePath(QStringLiteral("ca.pem"))).toStdString());
        const pki::Key authorityKey = pki::readPrivateKeyPem(readAll(QDir(m_deployment).filePath(QStringLiteral("ca.key"))).toStdString());
        const pki::Key strangerKey = pki::generateP256Key();
        // An authority made on the spot that the deployment has never seen. Certificates from it
        // are within their dates, so the signature is what refuses them.
        const pki::Certificate stranger = pki::makeCaCertificate(strangerKey.get(), "Vellumora Service Authority", 30);
        Identity identity;
        if (who == QLatin1String("stranger"))
            identity = certificateSignedBy(stranger.get(), strangerKey.get(), -1, 30);
        else if (who == QLatin1String("expired"))
            identity = certificateSignedBy(authority.get(), authorityKey.get(), -30, -1);
        else if (who == QLatin1String("unknown"))
            identity = certificateSignedBy(authority.get(), authorityKey.get(), -1, 30);
        // A null pointer makes `call` present no certificate. Otherwise it points to the local
        // `identity`, which lives until the last of the four requests.
        const Identity *presented = who == QLatin1String("none") ? nullptr : &identity;
        const int before = m_dropbox->tokenRequests();
        const Answer authorized = call(QStringLiteral("POST"), QStringLiteral("/oauth/authorize/dropbox"),
                                       jsonBody({{"code_verifier", verifierOf('a')}, {"redirect_uri", kCallback}}), {}, presented);
        QCOMPARE(authorized.status, status);
        // Code and state are nonsense, and from an accepted device the state would bring a 400.
        // Getting the row's status instead shows that the device is checked before the content of
        // its request.
        const Answer exchanged = call(QStringLiteral("POST"), QStringLiteral("/oauth/token/dropbox"),
                                      jsonBody({{"code", "c"}, {"code_verifier", verifierOf('a')}, {"state", "s"}}), {}, presented);
        QCOMPARE(exchanged.status, status);
        const Answer refreshed = call(QStringLiteral("POST"), QStringLiteral("/oauth/token/refresh/dropbox"),
                                      jsonBody({{"refresh_token", "r"}}), {}, presented);
        QCOMPARE(refreshed.status, status);
        const Answer revoked
            = call(QStringLiteral("POST"), QStringLiteral("/oauth/revoke/dropbox"), jsonBody({{"token", "t"}}), {}, presented);
        QCOMPARE(revoked.status, status);
        // Four refusals later the provider's token endpoint has not been asked once, so a stranger
        // cannot use the service's client secret.
        QCOMPARE(m_dropbox->tokenRequests(), before);
    }

    void aSignInRunsThroughTheService()
    {
        const Identity device = enroll();
        const QString verifier = verifierOf('v');
        // The verifier goes to the service, which must send on just its hash; the provider then
        // gives the code.
        const auto [authorized, code] = authorizeAndConsent(device, QStringLiteral("dropbox"), verifier);
        QCOMPARE(authorized.status, 200L);
        const QUrlQuery address(QUrl(authorized.json().value(QLatin1String("authorization_url")).toString()));
        // If the service sent a wrong challenge, the provider would refuse the exchange later on.
        // Comparing here shows the cause at once.
        QCOMPARE(address.queryItemValue(QStringLiteral("code_challenge")), challengeOf(verifier));
        QCOMPARE(address.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        QCOMPARE(address.queryItemValue(QStringLiteral("client_id")), kClientId);
        // The address is percent-encoded inside the query, so it has to be decoded in full before
        // it is compared. The same goes for the scopes and the state below.
        QCOMPARE(address.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), kCallback);
        QCOMPARE(address.queryItemValue(QStringLiteral("token_access_type")), QStringLiteral("offline"));
        // users/get_current_account needs account_info.read besides the files' scopes.
        QCOMPARE(address.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded).split(QLatin1Char(' ')),
                 (QStringList{"account_info.read", "files.metadata.read", "files.content.read", "files.content.write"}));
        const QString state = authorized.json().value(QLatin1String("state")).toString();
        // The state the desktop is given must be the one the provider will hand back; otherwise
        // the desktop could not match the answer to its request.
        QCOMPARE(address.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), state);
        QVERIFY(!code.isEmpty());

        // The exchange repeats the verifier and the state of the authorisation and uses the same
        // device, as all three are checked.
        const Answer tokens = call(QStringLiteral("POST"), QStringLiteral("/oauth/token/dropbox"),
                                   jsonBody({{"code", code}, {"code_verifier", verifier}, {"state", state}}), {}, &device);
        QVERIFY2(tokens.status == 200L, tokens.body.constData());
        const QString access = tokens.json().value(QLatin1String("access_token")).toString();
        const QString refresh = tokens.json().value(QLatin1String("refresh_token")).toString();
        QVERIFY(!access.isEmpty() && !refresh.isEmpty());
        QCOMPARE(tokens.json().value(QLatin1String("token_type")).toString(), QStringLiteral("bearer"));
        // Noted for the search of the log at the end, along with the tokens from the renewal
        // below.
        m_secretsSeen << code << verifier << state << access << refresh;

        const Answer renewed = call(QStringLiteral("POST"), QStringLiteral("/oauth/token/refresh/dropbox"),
                                    jsonBody({{"refresh_token", refresh}}), {}, &device);
        QCOMPARE(renewed.status, 200L);
        const QString renewedAccess = renewed.json().value(QLatin1String("access_token")).toString();
        // A token equal to the old one would mean that the answer was repeated and nothing was
        // renewed.
        QVERIFY(!renewedAccess.isEmpty() && renewedAccess != access);
        // If the renewal came back without a refresh token, an empty entry would be recorded and
        // the log check would fail.
        m_secretsSeen << renewedAccess << renewed.json().value(QLatin1String("refresh_token")).toString();
    }

    // Each provider in the form its documentation asks for (the fakes refuse any other):
    // Dropbox's token as bearer of a call without body, Google's as a form member. Revoking
    // one token of a sign-in ends all of it.
    void aRevocationReachesTheProvider_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<long>("status");
        QTest::addColumn<bool>("revoked");
        QTest::newRow("dropbox: access token") << "dropbox"
                                               << "access" << 200L << true;
        // Dropbox's call needs the access token as its bearer, so the fake refuses the refresh
        // token. The service reports that as 502 and the sign-in stays alive.
        QTest::newRow("dropbox: a refresh token is no bearer") << "dropbox"
                                                               << "refresh" << 502L << false;
        QTest::newRow("dropbox: never issued") << "dropbox"
                                               << "unknown" << 502L << false;
        QTest::newRow("google: refresh token") << "googledrive"
                                               << "refresh" << 200L << true;
        QTest::newRow("google: access token") << "googledrive"
                                              << "access" << 200L << true;
        QTest::newRow("google: never issued") << "googledrive"
                                              << "unknown" << 502L << false;
    }

    void aRevocationReachesTheProvider()
    {
        QFETCH(QString, provider);
        QFETCH(QString, sent);
        QFETCH(long, status);
        QFETCH(bool, revoked);
        // One device for every row: enrollments from this address are counted.
        if (!m_revokingDevice)
            m_revokingDevice = enroll();
        // Each row signs in anew with this device, so a revocation in one row does not touch the
        // tokens of the next.
        const Identity &device = *m_revokingDevice;
        const QString verifier = verifierOf('r');
        const auto [authorized, code] = authorizeAndConsent(device, provider, verifier);
        const Answer tokens
            = call(QStringLiteral("POST"), QStringLiteral("/oauth/token/") + provider,
                   jsonBody({{"code", code}, {"code_verifier", verifier}, {"state", authorized.json().value(QLatin1String("state"))}}), {},
                   &device);
        // Stops here if the sign-in failed, because the revocation would then be tried with empty
        // tokens.
        QVERIFY2(tokens.status == 200L, tokens.body.constData());
        const QString access = tokens.json().value(QLatin1String("access_token")).toString();
        const QString refresh = tokens.json().value(QLatin1String("refresh_token")).toString();
        m_secretsSeen << code << verifier << access << refresh;
        // "t" stands for a token that the provider never issued.
        const QString token = sent == QLatin1String("access") ? access : sent == QLatin1String("refresh") ? refresh : QStringLiteral("t");
        const testing::FakeOAuthProvider &fake = provider == QLatin1String("dropbox") ? *m_dropbox : *m_drive;
        // The fakes live through all rows and keep adding to their lists, so just the entries
        // after this point belong to this row.
        const qsizetype revokedBefore = fake.revocations().size();

        const Answer answer
            = call(QStringLiteral("POST"), QStringLiteral("/oauth/revoke/") + provider, jsonBody({{"token", token}}), {}, &device);
        QVERIFY2(answer.status == status, answer.body.constData());
        // Compares the token itself and not a count: a revocation with another token, or a second
        // one, would show. For a refused row the list of new entries must be empty.
        QCOMPARE(fake.revocations().mid(revokedBefore), revoked ? QStringList{token} : QStringList{});
        // Whichever of the two tokens was sent, both must be dead afterwards, or both still valid
        // if the provider refused.
        QCOMPARE(fake.isRevoked(access), revoked);
        QCOMPARE(fake.isRevoked(refresh), revoked);
        // The refresh token of a revoked sign-in buys nothing any more.
        const Answer renewed = call(QStringLiteral("POST"), QStringLiteral("/oauth/token/refresh/") + provider,
                                    jsonBody({{"refresh_token", refresh}}), {}, &device);
        // After a revocation the provider refuses the refresh token, which the service passes on
        // as 502. Where nothing was revoked, the 200 proves that the failed attempt did no harm.
        QCOMPARE(renewed.status, revoked ? 502L : 200L);
        if (renewed.status == 200L)
            m_secretsSeen << renewed.json().value(QLatin1String("access_token")).toString();
    }

    // Google's desktop clients take any loopback port, by IP address; Dropbox only its list.
    void loopbackRedirectsOnAnyPortAreGooglesOnly_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<long>("status");
        QTest::newRow("google, a free port") << "googledrive"
                                             << "http://127.0.0.1:41234/oauth/callback" << 200L;
        // This address has a host name, which the next row is refused for. It is accepted because
        // it is on the list, so the list must be consulted as well as the loopback rule.
        QTest::newRow("google, the listed address") << "googledrive" << kCallback << 200L;
        QTest::newRow("google, by name") << "googledrive"
                                         << "http://localhost:41234/oauth/callback" << 400L;
        // Only the port is free. The path, the missing query and the http scheme have to match,
        // which this row and the two after it test one at a time.
        QTest::newRow("google, another path") << "googledrive"
                                              << "http://127.0.0.1:41234/elsewhere" << 400L;
        QTest::newRow("google, with a query") << "googledrive"
                                              << "http://127.0.0.1:41234/oauth/callback?x=1" << 400L;
        QTest::newRow("google, https") << "googledrive"
                                       << "https://127.0.0.1:41234/oauth/callback" << 400L;
        QTest::newRow("dropbox, a free port") << "dropbox"
                                              << "http://127.0.0.1:41234/oauth/callback" << 400L;
    }

    void loopbackRedirectsOnAnyPortAreGooglesOnly()
    {
        QFETCH(QString, provider);
        QFETCH(QString, redirect);
        QFETCH(long, status);
        // Every row enrolls a device, so the seven rows take seven of the 30 places.
        const Identity device = enroll();
        const Answer answer = call(QStringLiteral("POST"), QStringLiteral("/oauth/authorize/") + provider,
                                   jsonBody({{"code_verifier", verifierOf('g')}, {"redirect_uri", redirect}}), {}, &device);
        QCOMPARE(answer.status, status);
        if (status == 200L) {
            const QUrlQuery address(QUrl(answer.json().value(QLatin1String("authorization_url")).toString()));
            // The port must reach the provider unchanged, since the browser is sent back to
            // exactly this address.
            QCOMPARE(address.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), redirect);
        } else {
            QVERIFY2(QString::fromUtf8(answer.body).contains(QStringLiteral("redirect_uri")), answer.body.constData());
        }
    }

    void statesAndRedirectsAreChecked_data()
    {
        QTest::addColumn<QString>("mischief");
        QTest::addColumn<long>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("tampered state") << "tamper" << 400L << "not issued by this service";
        QTest::newRow("another provider's state") << "provider" << 400L << "another provider";
        QTest::newRow("another device's state") << "device" << 403L << "another device";
        // The service's own checks pass here; the provider finds that the verifier does not fit
        // the challenge. That makes it 502, the provider's refusal, and not 400.
        QTest::newRow("wrong verifier") << "verifier" << 502L << "refused the code exchange";
        QTest::newRow("redirect not on the list") << "redirect" << 400L << "redirect_uri";
        QTest::newRow("short verifier") << "short" << 400L << "code_verifier";
    }

    void statesAndRedirectsAreChecked()
    {
        QFETCH(QString, mischief);
        QFETCH(long, status);
        QFETCH(QString, reason);
        const Identity device = enroll();
        const QString verifier = verifierOf('w');
        // These two already fail at the authorisation, so there is no code or state to go on with.
        // In each, the other value is a good one, which leaves a single cause for the refusal.
        if (mischief == QLatin1String("redirect") || mischief == QLatin1String("short")) {
            const Answer answer = call(
                QStringLiteral("POST"), QStringLiteral("/oauth/authorize/dropbox"),
                jsonBody({{"code_verifier", mischief == QLatin1String("short") ? QStringLiteral("abc") : verifier},
                          {"redirect_uri", mischief == QLatin1String("short") ? kCallback : QStringLiteral("https://evil.example/cb")}}),
                {}, &device);
            QCOMPARE(answer.status, status);
            QVERIFY2(QString::fromUtf8(answer.body).contains(reason), answer.body.constData());
            return;
        }
        // The sign-in starts out sound, with the right device, provider and verifier. Below, one
        // of the values is replaced before the exchange.
        const auto [authorized, code] = authorizeAndConsent(device, QStringLiteral("dropbox"), verifier);
        QString state = authorized.json().value(QLatin1String("state")).toString();
        QString provider = QStringLiteral("dropbox");
        QString sentVerifier = verifier;
        // A copy, so that the "device" row can put another enrolled device in its place. That one
        // has a valid certificate too; only the state ties the sign-in to the first. The row
        // therefore enrolls two devices.
        Identity presenter = device;
        if (mischief == QLatin1String("tamper"))
            state[3] = state[3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        else if (mischief == QLatin1String("provider"))
            provider = QStringLiteral("googledrive");
        else if (mischief == QLatin1String("device"))
            presenter = enroll();
        else if (mischief == QLatin1String("verifier"))
            sentVerifier = verifierOf('x');
        // The changed provider appears in the path, so a state signed for Dropbox arrives at
        // Google's route.
        const Answer answer = call(QStringLiteral("POST"), QStringLiteral("/oauth/token/") + provider,
                                   jsonBody({{"code", code}, {"code_verifier", sentVerifier}, {"state", state}}), {}, &presenter);
        QCOMPARE(answer.status, status);
        QVERIFY2(QString::fromUtf8(answer.body).contains(reason), answer.body.constData());
    }

    // 502 means that the provider answered badly, 504 that it did not answer within the 2 seconds
    // set in the configuration. The mode travels as a number and is cast back in the test.
    void aMisbehavingProviderIsReportedAsSuch_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<long>("status");
        QTest::newRow("refuses") << int(testing::FakeOAuthProvider::Mode::Refuse) << 502L;
        QTest::newRow("fails") << int(testing::FakeOAuthProvider::Mode::ServerError) << 502L;
        QTest::newRow("too slow") << int(testing::FakeOAuthProvider::Mode::Slow) << 504L;
    }

    void aMisbehavingProviderIsReportedAsSuch()
    {
        QFETCH(int, mode);
        QFETCH(long, status);
        const Identity device = enroll();
        m_drive->setMode(testing::FakeOAuthProvider::Mode(mode));
        const Answer answer = call(QStringLiteral("POST"), QStringLiteral("/oauth/token/refresh/googledrive"),
                                   jsonBody({{"refresh_token", "whatever"}}), {}, &device);
        // Set back before the comparison, because a failed QCOMPARE returns at once and would
        // leave the fake misbehaving for the cases that follow.
        m_drive->setMode(testing::FakeOAuthProvider::Mode::Normal);
        QCOMPARE(answer.status, status);
    }

    void theCallbackForwardsOnlyCodeAndState()
    {
        // The code is "a b&c" and the state "x/y=" once decoded. Both have to be encoded again on
        // the way out: a bare & would end the code after "a b" and turn "c" into a parameter of
        // its own. `extra` and `error` must be gone.
        const Answer answer = call(QStringLiteral("GET"), QStringLiteral("/oauth/callback?code=a%20b%26c&state=x%2Fy%3D&extra=1&error=no"));
        QCOMPARE(answer.status, 302L);
        QCOMPARE(answer.location, kCallback + QStringLiteral("?code=a%20b%26c&state=x%2Fy%3D"));
        // With neither code nor state there is nothing to forward, so no redirect may happen.
        QCOMPARE(call(QStringLiteral("GET"), QStringLiteral("/oauth/callback")).status, 400L);
    }

    void oversizedRequestsAreRefused()
    {
        // 131072 bytes without an API key. The answer is 413 and not 401, so the size is judged
        // before the key and before the body is parsed.
        const Answer answer = call(QStringLiteral("POST"), QStringLiteral("/device/enroll"), QByteArray(128 * 1024, 'x'));
        QCOMPARE(answer.status, 413L);
        // The refusal must not take the service down or leave it stuck.
        QCOMPARE(call(QStringLiteral("GET"), QStringLiteral("/healthz")).status, 200L);
    }

    // Connections that send nothing (half-open, or a slow client's head) hold no place against
    // one that asks: with the cap full of them every request is answered, the longest silent
    // one giving way each time, and the rest are closed after the head's time limit.
    void silentConnectionsGiveWayToRequests()
    {
        const quint16 port = quint16(QUrl(m_base).port());
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < kMaxConnections; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(silent.back()->waitForConnected(5000));
            // The head is left unfinished: the empty line that would end it never comes, so the
            // service keeps waiting for more.
            silent.back()->write("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        // 16 requests against 8 places. Each has to be answered, so a silent connection must give
        // way whenever no place is free.
        for (int i = 0; i < 2 * kMaxConnections; ++i)
            QCOMPARE(call(QStringLiteral("GET"), QStringLiteral("/healthz")).status, 200L);
        QElapsedTimer waited;
        waited.start();
        // A socket that is already closed is tested by its state first, because waiting for it to
        // disconnect would return false.
        for (const auto &socket : silent)
            QVERIFY(socket->state() == QAbstractSocket::UnconnectedState || socket->waitForDisconnected(10000));
        // Covers all eight together. The limit for a head is 3 seconds and runs for the
        // connections side by side; closing them one after another would take far longer than 8
        // seconds.
        QVERIFY2(waited.elapsed() < 8000, qPrintable(QString::number(waited.elapsed())));
    }

    // One address cannot take every place: beyond its share, its own longest silent connection
    // gives way, long before the head's time limit would close it.
    void oneAddressHasAShareOfTheConnections()
    {
        const quint16 port = quint16(QUrl(m_base).port());
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < kMaxConnectionsPerAddress + 2; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            // Binding to another loopback address makes the service count these apart from the
            // requests of the other cases, which come from 127.0.0.1. It has to be done before
            // connecting.
            QVERIFY(silent.back()->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
            silent.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(silent.back()->waitForConnected(5000));
        }
        // The states change as the event loop runs, which QTRY_COMPARE_WITH_TIMEOUT sees to
        // between its attempts. Of 8 connections 6 may stay, so exactly 2 must be closed.
        const auto closed = [&silent] {
            return std::count_if(silent.begin(), silent.end(),
                                 [](const auto &socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
        };
        // The head's time limit here is 3 s.
        QTRY_COMPARE_WITH_TIMEOUT(closed(), 2L, 1500);
        QCOMPARE(call(QStringLiteral("GET"), QStringLiteral("/healthz")).status, 200L);
    }

    // While a provider keeps every call waiting, calls beyond the address's share are turned
    // away at once and the workers left answer everything else.
    void aHangingProviderLeavesTheOtherRoutesAnswering()
    {
        const Identity device = enroll();
        m_drive->setMode(testing::FakeOAuthProvider::Mode::Slow);
        const int before = m_drive->tokenRequests();
        // Five calls for a share of two, so three must be turned away.
        constexpr int kCalls = kProviderCallsPerAddress + 3;
        // One slot for each thread, sized once and never moved, since atomics cannot be. A slot is
        // 0 until its call has an answer.
        std::vector<std::atomic<long>> statuses(kCalls);
        std::atomic<int> finished{0};
        const auto answered = [&](long status) {
            return int(std::count_if(statuses.begin(), statuses.end(), [status](const std::atomic<long> &s) { return s == status; }));
        };
        std::vector<std::thread> callers;
        for (int i = 0; i < kCalls; ++i) {
            // `i` is captured by value because the loop changes it while the threads run; the rest
            // is shared by reference and outlives them, as they are joined below. The status is
            // stored before `finished` goes up, so whoever sees the count can rely on that many
            // statuses.
            callers.emplace_back([&, i] {
                statuses[size_t(i)] = call(QStringLiteral("POST"), QStringLiteral("/oauth/token/refresh/googledrive"),
                                           jsonBody({{"refresh_token", "whatever"}}), {}, &device)
                                          .status;
                ++finished;
            });
        }
        // The address's share waits on the provider; the rest were turned away.
        QTRY_COMPARE_WITH_TIMEOUT(m_drive->tokenRequests(), before + kProviderCallsPerAddress, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(finished.load(), kCalls - kProviderCallsPerAddress, 10000);
        // The calls that have finished must all be refusals with 503, at a time when the other two
        // are still waiting.
        QCOMPARE(answered(503), kCalls - kProviderCallsPerAddress);
        const Answer health = call(QStringLiteral("GET"), QStringLiteral("/healthz"));
        // Taken right after the health check and before joining, as all five would have finished
        // by then. If it still shows three, the answer came while the provider was holding up the
        // other two.
        const int finishedWhenAnswered = finished.load();
        for (std::thread &caller : callers)
            caller.join();
        // Set back once the threads are done and before the remaining comparisons, which may end
        // the case early.
        m_drive->setMode(testing::FakeOAuthProvider::Mode::Normal);
        QCOMPARE(health.status, 200L);
        // Answered before the waiting calls gave up on the provider.
        QCOMPARE(finishedWhenAnswered, kCalls - kProviderCallsPerAddress);
        QCOMPARE(answered(504), kProviderCallsPerAddress);
        // The calls that were turned away never reached the provider, not even later.
        QCOMPARE(m_drive->tokenRequests(), before + kProviderCallsPerAddress);
    }

    // Runs late: it uses up this address's enrollments for the hour.
    void enrollmentsFromOneAddressAreLimited()
    {
        // Enrolls just as many as are left: after the 22 of a full run, eight more. Run alone it
        // makes all 30. The bound on `attempt` ends the loop if enrollments fail and `m_enrolled`
        // stops rising.
        for (int attempt = 0; attempt <= kEnrollmentsPerHour && m_enrolled < kEnrollmentsPerHour; ++attempt)
            enroll();
        QCOMPARE(m_enrolled, kEnrollmentsPerHour);
        // The 31st request is sound and has the right key, so the quota is all that can refuse it.
        const Answer refused = askToEnroll(newDevice().first, withApiKey());
        QCOMPARE(refused.status, 429L);
        QVERIFY2(QString::fromUtf8(refused.body).contains(QLatin1String("too many devices enrolled from this address")),
                 refused.body.constData());
        // The other routes stay open to the address.
        QCOMPARE(call(QStringLiteral("GET"), QStringLiteral("/config/providers"), {}, withApiKey()).status, 200L);
    }

    // Runs last: everything above went through the service.
    void zzNoSecretReachesTheLog()
    {
        // Gives the last lines of output a moment to arrive before they are read.
        m_backend.waitForReadyRead(200);
        m_log += m_backend.readAll();
        // Shows that the log really holds the sign-in's requests. Without this, an empty log would
        // pass the search below.
        QVERIFY(m_log.contains("\"route\":\"/oauth/token/dropbox\""));
        QStringList secrets = m_secretsSeen;
        secrets << m_apiKey << kClientSecret;
        // Adds what the provider itself recorded as issued, so tokens that no case noted are
        // searched for too.
        for (const QString &issued : m_dropbox->issuedSecrets())
            secrets << issued;
        // On failure the message gives the length alone, so the secret does not end up in the
        // test's own output.
        for (const QString &secret : secrets)
            QVERIFY2(!m_log.contains(secret.toUtf8()), qPrintable(QStringLiteral("found in the log: %1 characters").arg(secret.size())));
    }

    void enrollmentQuotaSlidesOverTheHour_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QList<qint64>>("times");
        // 0: enrolled; otherwise the seconds the address is told to wait.
        QTest::addColumn<QList<qint64>>("answers");
        // With a limit of two, the third request at 20 s has to wait until the first, made at 0,
        // is an hour old: 0 + 3600 - 20 = 3580.
        QTest::newRow("the third within the hour waits")
            << QStringList{"a", "a", "a"} << QList<qint64>{0, 10, 20} << QList<qint64>{0, 0, 3580};
        QTest::newRow("another address has its own") << QStringList{"a", "a", "b"} << QList<qint64>{0, 10, 20} << QList<qint64>{0, 0, 0};
        // At exactly 3600 s the first no longer counts, so the third is admitted. At 3601 those
        // from 10 and 3600 fill the quota, and the wait is 10 + 3600 - 3601 = 9.
        QTest::newRow("an hour on, the first is forgotten")
            << QStringList{"a", "a", "a", "a"} << QList<qint64>{0, 10, 3600, 3601} << QList<qint64>{0, 0, 0, 9};
        // At 3601 just the enrollment from 10 is still within the hour, so there is room. Had the
        // refusal at 20 been counted, this request would have to wait as well.
        QTest::newRow("a refusal is not counted")
            << QStringList{"a", "a", "a", "a"} << QList<qint64>{0, 10, 20, 3601} << QList<qint64>{0, 0, 3580, 0};
    }

    void enrollmentQuotaSlidesOverTheHour()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QList<qint64>, times);
        QFETCH(QList<qint64>, answers);
        // Two places an hour for each address. The time is passed in as seconds, so an hour takes
        // no waiting. No value means enrolled, which `value_or` turns into the 0 of the rows.
        backend::EnrollmentQuota quota(2);
        for (qsizetype i = 0; i < addresses.size(); ++i)
            QCOMPARE(quota.take(addresses[i].toStdString(), times[i]).value_or(0), answers[i]);
    }

    void providerSeatsAreSharedByAddressAndInAll()
    {
        // Three seats in all and at most two for one address. "a" is refused its third while one
        // seat is free; "c" is refused its first because "a" and "b" hold all three.
        backend::ProviderCallSeats seats(3, 2);
        auto first = seats.take("a");
        auto second = seats.take("a");
        QVERIFY(first && second);
        QVERIFY(!seats.take("a"));
        auto other = seats.take("b");
        QVERIFY(other);
        QVERIFY(!seats.take("c"));
        // Giving up the object frees the seat, so a provider call holds it just as long as the
        // object lives.
        first.reset();
        QVERIFY(seats.take("c"));
        // The seat taken in the line above was given back at once.
        QVERIFY(seats.take("a"));
    }

    void statesExpire()
    {
        const backend::StateSigner signer(QByteArray(32, 'k'));
        // Signed with 1000 as its time, the state still holds at 1000 and is refused from 1001 on,
        // so the last second counts as valid.
        const QString state = signer.sign({QStringLiteral("dropbox"), kCallback, QStringLiteral("AB"), 1000});
        QVERIFY(std::holds_alternative<backend::StateClaims>(signer.verify(state, 1000)));
        // `verify` returns either the claims or a text with the reason. Taking the text throws if
        // the state was accepted, which fails the case as well.
        const auto late = signer.verify(state, 1001);
        QVERIFY(std::get<QString>(late).contains(QStringLiteral("expired")));
        // Checked at a time when the state is valid, so the other key is the one reason left to
        // refuse it.
        const backend::StateSigner otherKey(QByteArray(32, 'j'));
        QVERIFY(std::holds_alternative<QString>(otherKey.verify(state, 1000)));
    }
};

// Runs without a graphical interface, so no display is needed. The generated file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBackend)
#include "test_backend.moc"
