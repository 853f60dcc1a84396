#include "pki/certificates.h"
#include "pki/openssl_util.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <ctime>
#include <functional>
#include <vector>

using namespace vellumora::pki;

namespace {

// The library's own owners of OpenSSL objects, and two it has no use for.
using detail::BigNum;
using detail::Bio;
using detail::Extension;
using detail::GeneralNames;
using detail::Owned;
using detail::Request;
using Store = Owned<X509_STORE, X509_STORE_free>;
using StoreContext = Owned<X509_STORE_CTX, X509_STORE_CTX_free>;

const std::string kDeviceId = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kOtherDeviceId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const std::string kDomain = "devices.vellumora.test";
constexpr std::int64_t kDay = 24 * 60 * 60;

// Made with the openssl command line: its pin is
// `openssl pkey -pubout -outform der | openssl dgst -sha256 -binary | base64`.
constexpr char kFixedKeyPem[] = "-----BEGIN PRIVATE KEY-----\n"
                                "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgHdoFalV2dUpG1NqC\n"
                                "V/l/DwhpLrI+yB5g8R7D6IfuN/ahRANCAAQNGV8hfc3DRPAt3JiFoqJNgsQVVVc9\n"
                                "dmoIooVGwl5HL3kuiYYGvYs3VI9ir3bnQ9ntJlmKDK/96RN+iQHHD1vo\n"
                                "-----END PRIVATE KEY-----\n";
constexpr char kFixedKeyPin[] = "s9ORZ2qCfafgnstXKVr0hZDwPdvPu+bf3ov1yMqPrmk=";

QByteArray bytes(const std::string &text)
{
    return QByteArray::fromStdString(text);
}

std::string deviceDnsName(const std::string &deviceId)
{
    return deviceId + "." + kDomain;
}

std::string subjectRefusal(const std::string &deviceId)
{
    return "the subject must be CN=Vellumora Desktop " + deviceId + ", O=Vellumora, OU=Desktop-desktop in that order";
}

QString textOf(const ASN1_STRING *text)
{
    unsigned char *utf8 = nullptr;
    const int size = ASN1_STRING_to_UTF8(&utf8, text);
    const QString result = QString::fromUtf8(reinterpret_cast<const char *>(utf8), size);
    OPENSSL_free(utf8);
    return result;
}

// "CN=…", in order; an entry sharing the RDN of the one before starts with "+".
QStringList entriesOf(const X509_NAME *name)
{
    QStringList entries;
    for (int index = 0; index < X509_NAME_entry_count(name); ++index) {
        const X509_NAME_ENTRY *entry = X509_NAME_get_entry(name, index);
        const bool joined = index > 0 && X509_NAME_ENTRY_set(entry) == X509_NAME_ENTRY_set(X509_NAME_get_entry(name, index - 1));
        entries << (joined ? "+" : "") + QString::fromLatin1(OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)))) + "="
                       + textOf(X509_NAME_ENTRY_get_data(entry));
    }
    return entries;
}

// "DNS:…" and "IP:…", the addresses written out by the C library rather than by OpenSSL.
QStringList altNamesOf(const GENERAL_NAMES *names)
{
    QStringList result;
    for (int index = 0; index < sk_GENERAL_NAME_num(names); ++index) {
        const GENERAL_NAME *name = sk_GENERAL_NAME_value(names, index);
        if (name->type == GEN_DNS) {
            result << "DNS:" + textOf(name->d.dNSName);
        } else if (name->type == GEN_IPADD) {
            const int size = ASN1_STRING_length(name->d.iPAddress);
            char text[INET6_ADDRSTRLEN] = {};
            inet_ntop(size == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(name->d.iPAddress), text, sizeof text);
            result << QStringLiteral("IP:") + text;
        } else {
            result << QStringLiteral("type %1").arg(name->type);
        }
    }
    return result;
}

QStringList altNamesOf(const X509 *certificate)
{
    int count = 0;
    for (int index = -1; (index = X509_get_ext_by_NID(certificate, NID_subject_alt_name, index)) >= 0;)
        ++count;
    if (count != 1)
        return {QStringLiteral("%1 subjectAltName extensions").arg(count)};
    const GeneralNames names(static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    return altNamesOf(names.get());
}

Request readRequest(const QByteArray &pem)
{
    const Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Request(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr));
}

QByteArray requestPemOf(X509_REQ *request)
{
    const Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509_REQ(bio.get(), request);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

std::int64_t secondsOf(const ASN1_TIME *time)
{
    std::tm parts{};
    if (ASN1_TIME_to_tm(time, &parts) != 1)
        return -1;
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday), QTime(parts.tm_hour, parts.tm_min, parts.tm_sec),
                     Qt::UTC)
        .toSecsSinceEpoch();
}

bool chainsTo(X509 *leaf, X509 *ca, int purpose)
{
    const Store store(X509_STORE_new());
    const StoreContext context(X509_STORE_CTX_new());
    X509_STORE_add_cert(store.get(), ca);
    X509_STORE_CTX_init(context.get(), store.get(), leaf, nullptr);
    X509_STORE_CTX_set_purpose(context.get(), purpose);
    return X509_verify_cert(context.get()) == 1;
}

QByteArray authorityKeyIdOf(X509 *certificate)
{
    const ASN1_OCTET_STRING *id = X509_get0_authority_key_id(certificate);
    return id ? QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(id)), ASN1_STRING_length(id)) : QByteArray();
}

QByteArray subjectKeyIdOf(X509 *certificate)
{
    const ASN1_OCTET_STRING *id = X509_get0_subject_key_id(certificate);
    return id ? QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(id)), ASN1_STRING_length(id)) : QByteArray();
}

template<typename T>
const char *failureOf(const std::variant<T, std::string> &result)
{
    const std::string *error = std::get_if<std::string>(&result);
    return error ? error->c_str() : "";
}

Key generateKey(const char *curve)
{
    return Key(EVP_EC_gen(curve));
}

// A signing request put together piece by piece, so that each row can get one piece wrong.
struct NameEntry
{
    int nid;
    std::string value;
    bool joinPrevious = false;
    int type = MBSTRING_UTF8;
};

struct AltName
{
    int type;
    std::string value;
};

std::vector<NameEntry> deviceSubject(const std::string &deviceId, const std::string &platform = "desktop")
{
    return {{NID_commonName, "Vellumora Desktop " + deviceId},
            {NID_organizationName, "Vellumora"},
            {NID_organizationalUnitName, "Desktop-" + platform}};
}

struct RequestParts
{
    EVP_PKEY *key = nullptr;
    std::vector<NameEntry> subject = deviceSubject(kDeviceId);
    std::vector<std::vector<AltName>> altNameExtensions = {{{GEN_DNS, deviceDnsName(kDeviceId)}}};
    std::vector<std::pair<int, const char *>> otherExtensions = {};
    const EVP_MD *digest = EVP_sha256();
    EVP_PKEY *signingKey = nullptr; // the key itself when null
};

QByteArray requestPem(const RequestParts &parts)
{
    const Request request(X509_REQ_new());
    X509_REQ_set_version(request.get(), X509_REQ_VERSION_1);
    X509_REQ_set_pubkey(request.get(), parts.key);
    X509_NAME *subject = X509_REQ_get_subject_name(request.get());
    for (const NameEntry &entry : parts.subject) {
        X509_NAME_add_entry_by_NID(subject, entry.nid, entry.type, reinterpret_cast<const unsigned char *>(entry.value.data()),
                                   int(entry.value.size()), -1, entry.joinPrevious ? -1 : 0);
    }
    STACK_OF(X509_EXTENSION) *extensions = sk_X509_EXTENSION_new_null();
    for (const std::vector<AltName> &altNames : parts.altNameExtensions) {
        const GeneralNames names(sk_GENERAL_NAME_new_null());
        for (const AltName &altName : altNames) {
            ASN1_IA5STRING *text = ASN1_IA5STRING_new();
            ASN1_STRING_set(text, altName.value.data(), int(altName.value.size()));
            GENERAL_NAME *name = GENERAL_NAME_new();
            GENERAL_NAME_set0_value(name, altName.type, text);
            sk_GENERAL_NAME_push(names.get(), name);
        }
        sk_X509_EXTENSION_push(extensions, X509V3_EXT_i2d(NID_subject_alt_name, 0, names.get()));
    }
    for (const auto &[nid, value] : parts.otherExtensions)
        sk_X509_EXTENSION_push(extensions, X509V3_EXT_nconf_nid(nullptr, nullptr, nid, value));
    if (sk_X509_EXTENSION_num(extensions) > 0)
        X509_REQ_add_extensions(request.get(), extensions);
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    X509_REQ_sign(request.get(), parts.signingKey ? parts.signingKey : parts.key, parts.digest);
    return requestPemOf(request.get());
}

// Changes the DER inside a PEM request and wraps it again, as an attacker would.
QByteArray withDer(const QByteArray &pem, const std::function<void(QByteArray &der)> &change)
{
    QByteArray body = pem;
    body.replace("-----BEGIN CERTIFICATE REQUEST-----", "").replace("-----END CERTIFICATE REQUEST-----", "");
    QByteArray der = QByteArray::fromBase64(body.simplified().replace(' ', ""));
    change(der);
    QByteArray result = "-----BEGIN CERTIFICATE REQUEST-----\n";
    const QByteArray base64 = der.toBase64();
    for (qsizetype offset = 0; offset < base64.size(); offset += 64)
        result += base64.mid(offset, 64) + "\n";
    return result + "-----END CERTIFICATE REQUEST-----\n";
}

} // namespace

class TestPki : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void keyAndCertificatePemRoundTrip();
    void readersRefuseWhatIsNotTheirs_data();
    void readersRefuseWhatIsNotTheirs();
    void spkiPin();

    void caCertificate();
    void serverCertificate_data();
    void serverCertificate();
    void serverCertificateRefusals();

    void uuidV4_data();
    void uuidV4();
    void deviceRequest();
    void checkAcceptsWellFormedRequests_data();
    void checkAcceptsWellFormedRequests();
    void checkRefusesBadRequests_data();
    void checkRefusesBadRequests();

    void clientCertificate_data();
    void clientCertificate();
    void issuingRefusals_data();
    void issuingRefusals();
    void serialHex_data();
    void serialHex();
    void rfc3339_data();
    void rfc3339();

    void failuresLeaveNoOpenSslErrors();

private:
    Key m_caKey;
    Certificate m_ca;
    Key m_deviceKey;
};

void TestPki::initTestCase()
{
    m_caKey = generateP256Key();
    QVERIFY(m_caKey);
    m_ca = makeCaCertificate(m_caKey.get(), "Vellumora Test CA", 365);
    QVERIFY(m_ca);
    m_deviceKey = generateP256Key();
    QVERIFY(m_deviceKey);
}

void TestPki::keyAndCertificatePemRoundTrip()
{
    const std::string keyPem = privateKeyPem(m_caKey.get());
    QVERIFY(keyPem.starts_with("-----BEGIN PRIVATE KEY-----\n"));
    const Key key = readPrivateKeyPem(keyPem);
    QVERIFY(key);
    QCOMPARE(EVP_PKEY_eq(key.get(), m_caKey.get()), 1);
    QCOMPARE(privateKeyPem(key.get()), keyPem);

    const std::string caPem = certificatePem(m_ca.get());
    QVERIFY(caPem.starts_with("-----BEGIN CERTIFICATE-----\n"));
    const Certificate ca = readCertificatePem(caPem);
    QVERIFY(ca);
    QCOMPARE(X509_cmp(ca.get(), m_ca.get()), 0);
}

void TestPki::readersRefuseWhatIsNotTheirs_data()
{
    QTest::addColumn<QByteArray>("pem");
    QTest::addColumn<bool>("asKey");

    const QByteArray keyPem = bytes(privateKeyPem(m_deviceKey.get()));
    const QByteArray caPem = bytes(certificatePem(m_ca.get()));
    const Bio encrypted(BIO_new(BIO_s_mem()));
    PEM_write_bio_PKCS8PrivateKey(encrypted.get(), m_deviceKey.get(), EVP_aes_256_cbc(), "secret", 6, nullptr, nullptr);
    char *data = nullptr;
    const QByteArray encryptedPem(data, BIO_get_mem_data(encrypted.get(), &data));
    QVERIFY(encryptedPem.startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));

    for (const bool asKey : {true, false}) {
        const char *reader = asKey ? "key" : "certificate";
        QTest::addRow("%s: empty", reader) << QByteArray() << asKey;
        QTest::addRow("%s: garbage", reader) << QByteArray("not a PEM at all") << asKey;
        QTest::addRow("%s: truncated", reader) << (asKey ? keyPem : caPem).left(80) << asKey;
    }
    QTest::newRow("key: a certificate") << caPem << true;
    QTest::newRow("key: encrypted, never asks for the password") << encryptedPem << true;
    QTest::newRow("certificate: a key") << keyPem << false;
}

void TestPki::readersRefuseWhatIsNotTheirs()
{
    QFETCH(QByteArray, pem);
    QFETCH(bool, asKey);
    if (asKey)
        QVERIFY(!readPrivateKeyPem(pem.toStdString()));
    else
        QVERIFY(!readCertificatePem(pem.toStdString()));
}

void TestPki::spkiPin()
{
    const Key fixed = readPrivateKeyPem(kFixedKeyPem);
    QVERIFY(fixed);
    QCOMPARE(spkiPinBase64(fixed.get()), std::string(kFixedKeyPin));

    const Key serverKey = generateP256Key();
    const Certificate server = makeServerCertificate(m_ca.get(), m_caKey.get(), serverKey.get(), {"localhost"}, 30);
    QVERIFY(server);
    const std::string pin = spkiPinBase64(serverKey.get());
    QCOMPARE(pin.size(), size_t(44));
    unsigned char *der = nullptr;
    const int size = i2d_PUBKEY(serverKey.get(), &der);
    const QByteArray expected
        = QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(der), size), QCryptographicHash::Sha256).toBase64();
    OPENSSL_free(der);
    QCOMPARE(bytes(pin), expected);
    QCOMPARE(spkiPinBase64(server.get()), pin);
    QCOMPARE(spkiPinBase64(m_ca.get()), spkiPinBase64(m_caKey.get()));
    QVERIFY(spkiPinBase64(m_ca.get()) != pin);
}

void TestPki::caCertificate()
{
    const std::int64_t before = std::time(nullptr);
    const Certificate ca = makeCaCertificate(m_caKey.get(), "Vellumora Service CA", 3650);
    const std::int64_t after = std::time(nullptr);
    QVERIFY(ca);
    QCOMPARE(entriesOf(X509_get_subject_name(ca.get())), QStringList({"CN=Vellumora Service CA", "O=Vellumora"}));
    QCOMPARE(X509_NAME_cmp(X509_get_issuer_name(ca.get()), X509_get_subject_name(ca.get())), 0);
    QCOMPARE(X509_verify(ca.get(), m_caKey.get()), 1);
    QVERIFY(chainsTo(ca.get(), ca.get(), X509_PURPOSE_ANY));
    QCOMPARE(X509_get_signature_nid(ca.get()), NID_ecdsa_with_SHA256);

    QCOMPARE(X509_check_ca(ca.get()), 1);
    QCOMPARE(X509_EXTENSION_get_critical(X509_get_ext(ca.get(), X509_get_ext_by_NID(ca.get(), NID_basic_constraints, -1))), 1);
    QCOMPARE(X509_EXTENSION_get_critical(X509_get_ext(ca.get(), X509_get_ext_by_NID(ca.get(), NID_key_usage, -1))), 1);
    QCOMPARE(X509_get_key_usage(ca.get()), std::uint32_t(KU_KEY_CERT_SIGN | KU_CRL_SIGN));
    QVERIFY(!subjectKeyIdOf(ca.get()).isEmpty());

    const BigNum serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(ca.get()), nullptr));
    QVERIFY(!BN_is_negative(serial.get()));
    QCOMPARE(BN_num_bits(serial.get()), 128);
    QVERIFY(serialHexOf(ca.get()) != serialHexOf(m_ca.get()));

    const std::int64_t notBefore = secondsOf(X509_get0_notBefore(ca.get()));
    QVERIFY(notBefore >= before - 300 && notBefore <= after - 300);
    QCOMPARE(secondsOf(X509_get0_notAfter(ca.get())) - notBefore, 3650 * kDay);
}

void TestPki::serverCertificate_data()
{
    QTest::addColumn<QStringList>("hostnames");
    QTest::addColumn<QStringList>("altNames");

    QTest::newRow("DNS name and IP literals") << QStringList{"localhost", "127.0.0.1", "::1"}
                                              << QStringList{"DNS:localhost", "IP:127.0.0.1", "IP:::1"};
    QTest::newRow("IP literal first") << QStringList{"192.168.1.20", "prompter.lan"} << QStringList{"IP:192.168.1.20", "DNS:prompter.lan"};
    QTest::newRow("IPv6 in full") << QStringList{"service.example", "fd00::1:2"} << QStringList{"DNS:service.example", "IP:fd00::1:2"};
    QTest::newRow("a comma adds no name") << QStringList{"a.example,DNS:evil.example"} << QStringList{"DNS:a.example,DNS:evil.example"};
}

void TestPki::serverCertificate()
{
    QFETCH(QStringList, hostnames);
    QFETCH(QStringList, altNames);
    std::vector<std::string> names;
    for (const QString &hostname : hostnames)
        names.push_back(hostname.toStdString());

    const Key serverKey = generateP256Key();
    const Certificate server = makeServerCertificate(m_ca.get(), m_caKey.get(), serverKey.get(), names, 90);
    QVERIFY(server);
    QVERIFY(chainsTo(server.get(), m_ca.get(), X509_PURPOSE_SSL_SERVER));
    QVERIFY(!chainsTo(server.get(), m_ca.get(), X509_PURPOSE_SSL_CLIENT));
    QCOMPARE(altNamesOf(server.get()), altNames);
    for (const QString &hostname : hostnames) {
        const QByteArray name = hostname.toUtf8();
        if (altNames.contains("IP:" + hostname))
            QCOMPARE(X509_check_ip_asc(server.get(), name.constData(), 0), 1);
        else if (!hostname.contains(','))
            QCOMPARE(X509_check_host(server.get(), name.constData(), size_t(name.size()), 0, nullptr), 1);
    }
    QCOMPARE(entriesOf(X509_get_subject_name(server.get())), QStringList{"CN=" + hostnames.first()});
    QCOMPARE(X509_NAME_cmp(X509_get_issuer_name(server.get()), X509_get_subject_name(m_ca.get())), 0);
    QCOMPARE(X509_get_signature_nid(server.get()), NID_ecdsa_with_SHA256);
    QCOMPARE(X509_check_ca(server.get()), 0);
    QCOMPARE(X509_get_key_usage(server.get()), std::uint32_t(KU_DIGITAL_SIGNATURE));
    QCOMPARE(X509_get_extended_key_usage(server.get()), std::uint32_t(XKU_SSL_SERVER));
    QCOMPARE(authorityKeyIdOf(server.get()), subjectKeyIdOf(m_ca.get()));
    QCOMPARE(EVP_PKEY_eq(X509_get0_pubkey(server.get()), serverKey.get()), 1);
    const std::int64_t notBefore = secondsOf(X509_get0_notBefore(server.get()));
    QCOMPARE(secondsOf(X509_get0_notAfter(server.get())) - notBefore, 90 * kDay);
}

void TestPki::serverCertificateRefusals()
{
    const Key serverKey = generateP256Key();
    const Key otherCaKey = generateP256Key();
    const Certificate otherCa = makeCaCertificate(otherCaKey.get(), "Another CA", 30);
    QVERIFY(otherCa);

    const Certificate fromOtherCa = makeServerCertificate(otherCa.get(), otherCaKey.get(), serverKey.get(), {"localhost"}, 30);
    QVERIFY(fromOtherCa);
    QVERIFY(!chainsTo(fromOtherCa.get(), m_ca.get(), X509_PURPOSE_SSL_SERVER));

    QVERIFY(!makeServerCertificate(m_ca.get(), otherCaKey.get(), serverKey.get(), {"localhost"}, 30));
    QVERIFY(!makeServerCertificate(m_ca.get(), m_caKey.get(), serverKey.get(), {}, 30));
    QVERIFY(!makeServerCertificate(m_ca.get(), m_caKey.get(), serverKey.get(), {"localhost", ""}, 30));
    QVERIFY(!makeServerCertificate(m_ca.get(), m_caKey.get(), serverKey.get(), {std::string(65, 'a')}, 30));
    QVERIFY(makeServerCertificate(m_ca.get(), m_caKey.get(), serverKey.get(), {std::string(64, 'a')}, 30));
    QVERIFY(!makeServerCertificate(m_ca.get(), m_caKey.get(), serverKey.get(), {"localhost"}, 0));
    QVERIFY(!makeCaCertificate(m_caKey.get(), "CA", 0));
}

void TestPki::uuidV4_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("variant 8") << "0f8fad5b-d9cb-469f-8165-70867728950e" << true;
    QTest::newRow("variant 9") << "0f8fad5b-d9cb-469f-9165-70867728950e" << true;
    QTest::newRow("variant a") << "0f8fad5b-d9cb-469f-a165-70867728950e" << true;
    QTest::newRow("variant b") << "0f8fad5b-d9cb-469f-b165-70867728950e" << true;
    QTest::newRow("variant c") << "0f8fad5b-d9cb-469f-c165-70867728950e" << false;
    QTest::newRow("variant 7") << "0f8fad5b-d9cb-469f-7165-70867728950e" << false;
    QTest::newRow("version 1") << "0f8fad5b-d9cb-169f-a165-70867728950e" << false;
    QTest::newRow("version 5") << "0f8fad5b-d9cb-569f-a165-70867728950e" << false;
    QTest::newRow("upper case") << "0F8FAD5B-D9CB-469F-A165-70867728950E" << false;
    QTest::newRow("one upper-case digit") << "0f8fad5b-d9cb-469f-a165-70867728950E" << false;
    QTest::newRow("not hex") << "0f8fad5b-d9cb-469f-a165-70867728950g" << false;
    QTest::newRow("no hyphens") << "0f8fad5bd9cb469fa16570867728950e" << false;
    QTest::newRow("hyphen moved") << "0f8fad5-bd9cb-469f-a165-70867728950e" << false;
    QTest::newRow("one short") << "0f8fad5b-d9cb-469f-a165-70867728950" << false;
    QTest::newRow("one long") << "0f8fad5b-d9cb-469f-a165-70867728950e0" << false;
    QTest::newRow("braces") << "{0f8fad5b-d9cb-469f-a165-70867728950e}" << false;
    QTest::newRow("empty") << "" << false;
}

void TestPki::uuidV4()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isLowerCaseUuidV4(text.toStdString()), valid);
}

void TestPki::deviceRequest()
{
    const auto built = buildDeviceRequest(kDeviceId, "desktop", kDomain);
    QVERIFY2(std::holds_alternative<DeviceRequest>(built), failureOf(built));
    const DeviceRequest &request = std::get<DeviceRequest>(built);
    QCOMPARE(checkEnrollmentRequest(request.csrPem, kDeviceId, "desktop", kDomain), std::nullopt);

    const Request parsed = readRequest(bytes(request.csrPem));
    QVERIFY(parsed);
    QCOMPARE(entriesOf(X509_REQ_get_subject_name(parsed.get())),
             QStringList({"CN=Vellumora Desktop " + QString::fromStdString(kDeviceId), "O=Vellumora", "OU=Desktop-desktop"}));
    QCOMPARE(X509_REQ_get_signature_nid(parsed.get()), NID_ecdsa_with_SHA256);
    STACK_OF(X509_EXTENSION) *extensions = X509_REQ_get_extensions(parsed.get());
    QCOMPARE(sk_X509_EXTENSION_num(extensions), 1);
    X509_EXTENSION *extension = sk_X509_EXTENSION_value(extensions, 0);
    QCOMPARE(OBJ_obj2nid(X509_EXTENSION_get_object(extension)), NID_subject_alt_name);
    const GeneralNames names(static_cast<GENERAL_NAMES *>(X509V3_EXT_d2i(extension)));
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    QCOMPARE(altNamesOf(names.get()), QStringList{"DNS:" + QString::fromStdString(deviceDnsName(kDeviceId))});

    const Key key = readPrivateKeyPem(request.privateKeyPem);
    QVERIFY(key);
    QCOMPARE(EVP_PKEY_eq(key.get(), X509_REQ_get0_pubkey(parsed.get())), 1);

    const auto again = buildDeviceRequest(kDeviceId, "desktop", kDomain);
    QVERIFY(std::holds_alternative<DeviceRequest>(again));
    QVERIFY2(std::get<DeviceRequest>(again).privateKeyPem != request.privateKeyPem, "each request has a new key");

    const auto refused = buildDeviceRequest("0F8FAD5B-D9CB-469F-A165-70867728950E", "desktop", kDomain);
    QCOMPARE(std::get<std::string>(refused), std::string("device_id is not a lower-case UUID v4"));
}

void TestPki::checkAcceptsWellFormedRequests_data()
{
    QTest::addColumn<QByteArray>("csr");

    QTest::newRow("UTF8String subject") << requestPem({.key = m_deviceKey.get()});
    std::vector<NameEntry> printable = deviceSubject(kDeviceId);
    for (NameEntry &entry : printable)
        entry.type = V_ASN1_PRINTABLESTRING;
    QTest::newRow("PrintableString subject") << requestPem({.key = m_deviceKey.get(), .subject = printable});
}

void TestPki::checkAcceptsWellFormedRequests()
{
    QFETCH(QByteArray, csr);
    QCOMPARE(checkEnrollmentRequest(csr.toStdString(), kDeviceId, "desktop", kDomain), std::nullopt);
}

void TestPki::checkRefusesBadRequests_data()
{
    QTest::addColumn<QByteArray>("csr");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("refusal");

    const QString id = QString::fromStdString(kDeviceId);
    const QByteArray good = requestPem({.key = m_deviceKey.get()});
    const auto row = [&](const char *name, const QByteArray &csr, const std::string &refusal) {
        QTest::newRow(name) << csr << id << QStringLiteral("desktop") << QString::fromStdString(refusal);
    };

    const std::string notARequest = "the request is not a PEM certificate signing request";
    row("garbage text", "hello, I am a desktop", notARequest);
    row("empty", "", notARequest);
    row("truncated", good.left(good.size() / 2), notARequest);
    row("a certificate", bytes(certificatePem(m_ca.get())), notARequest);

    const std::string badSignature = "the request's signature does not verify";
    row("signed content tampered",
        withDer(good,
                [](QByteArray &der) {
                    const qsizetype at = der.indexOf("Desktop-desktop");
                    QVERIFY(at > 0);
                    der[at + 14] = 'q';
                }),
        badSignature);
    row("signature bytes tampered", withDer(good, [](QByteArray &der) { der.back() = char(der.back() ^ 0x01); }), badSignature);
    const Key otherKey = generateP256Key();
    row("signed by another key", requestPem({.key = m_deviceKey.get(), .signingKey = otherKey.get()}), badSignature);

    const std::string notP256 = "the key is not an ECDSA P-256 key";
    const Key p384 = generateKey("P-384");
    const Key rsa(EVP_RSA_gen(2048));
    row("P-384 key", requestPem({.key = p384.get()}), notP256);
    row("RSA key", requestPem({.key = rsa.get()}), notP256);
    row("SHA-384 digest", requestPem({.key = m_deviceKey.get(), .digest = EVP_sha384()}),
        "the request is not signed with ecdsa-with-SHA256");

    const std::string wrongSubject = subjectRefusal(kDeviceId);
    std::vector<NameEntry> subject = deviceSubject(kDeviceId);
    row("subject in another order", requestPem({.key = m_deviceKey.get(), .subject = {subject[1], subject[0], subject[2]}}), wrongSubject);
    row("CN with another id", requestPem({.key = m_deviceKey.get(), .subject = deviceSubject(kOtherDeviceId)}), wrongSubject);
    row("OU Desktop-web", requestPem({.key = m_deviceKey.get(), .subject = deviceSubject(kDeviceId, "web")}), wrongSubject);
    row("CN without its prefix", requestPem({.key = m_deviceKey.get(), .subject = {{NID_commonName, kDeviceId}, subject[1], subject[2]}}),
        wrongSubject);
    row("OU missing", requestPem({.key = m_deviceKey.get(), .subject = {subject[0], subject[1]}}), wrongSubject);
    row("an extra entry", requestPem({.key = m_deviceKey.get(), .subject = {subject[0], subject[1], subject[2], {NID_countryName, "DE"}}}),
        wrongSubject);
    // A multi-valued RDN is sorted when encoded; O sorts before OU, so only the RDN structure differs.
    row("O and OU in one RDN",
        requestPem({.key = m_deviceKey.get(), .subject = {subject[0], subject[1], {NID_organizationalUnitName, "Desktop-desktop", true}}}),
        wrongSubject);

    const std::string wrongName = "the request must name exactly one DNS name: " + deviceDnsName(kDeviceId);
    const AltName ownName{GEN_DNS, deviceDnsName(kDeviceId)};
    row("SAN for another id", requestPem({.key = m_deviceKey.get(), .altNameExtensions = {{{GEN_DNS, deviceDnsName(kOtherDeviceId)}}}}),
        wrongName);
    row("SAN in another domain", requestPem({.key = m_deviceKey.get(), .altNameExtensions = {{{GEN_DNS, kDeviceId + ".example.com"}}}}),
        wrongName);
    row("two names in the SAN", requestPem({.key = m_deviceKey.get(), .altNameExtensions = {{ownName, {GEN_DNS, "other.example"}}}}),
        wrongName);
    row("two SAN extensions", requestPem({.key = m_deviceKey.get(), .altNameExtensions = {{ownName}, {ownName}}}), wrongName);
    row("no SAN", requestPem({.key = m_deviceKey.get(), .altNameExtensions = {}}), wrongName);
    row("the name as an e-mail address",
        requestPem({.key = m_deviceKey.get(), .altNameExtensions = {{{GEN_EMAIL, deviceDnsName(kDeviceId)}}}}), wrongName);
    row("another extension besides the SAN",
        requestPem({.key = m_deviceKey.get(), .otherExtensions = {{NID_basic_constraints, "CA:TRUE"}}}),
        "the request must carry no extension but the subjectAltName");

    const std::string notAUuid = "device_id is not a lower-case UUID v4";
    for (const std::string badId : {"not-a-uuid", "0F8FAD5B-D9CB-469F-A165-70867728950E"}) {
        QTest::addRow("device id %s", badId.c_str())
            << requestPem(
                   {.key = m_deviceKey.get(), .subject = deviceSubject(badId), .altNameExtensions = {{{GEN_DNS, deviceDnsName(badId)}}}})
            << QString::fromStdString(badId) << QStringLiteral("desktop") << QString::fromStdString(notAUuid);
    }
    QTest::newRow("platform web") << requestPem({.key = m_deviceKey.get(), .subject = deviceSubject(kDeviceId, "web")}) << id
                                  << QStringLiteral("web") << QStringLiteral("platform must be desktop");
}

void TestPki::checkRefusesBadRequests()
{
    QFETCH(QByteArray, csr);
    QFETCH(QString, deviceId);
    QFETCH(QString, platform);
    QFETCH(QString, refusal);
    const std::optional<std::string> result
        = checkEnrollmentRequest(csr.toStdString(), deviceId.toStdString(), platform.toStdString(), kDomain);
    QCOMPARE(QString::fromStdString(result.value_or("(accepted)")), refusal);
}

void TestPki::clientCertificate_data()
{
    QTest::addColumn<int>("validityDays");
    QTest::newRow("one day") << 1;
    QTest::newRow("90 days") << 90;
    QTest::newRow("825 days") << 825;
}

void TestPki::clientCertificate()
{
    QFETCH(int, validityDays);
    const auto built = buildDeviceRequest(kDeviceId, "desktop", kDomain);
    QVERIFY(std::holds_alternative<DeviceRequest>(built));
    const std::string &csr = std::get<DeviceRequest>(built).csrPem;

    const std::int64_t before = std::time(nullptr);
    const auto result = issueClientCertificate(csr, m_ca.get(), m_caKey.get(), validityDays);
    const std::int64_t after = std::time(nullptr);
    QVERIFY2(std::holds_alternative<IssuedCertificate>(result), failureOf(result));
    const IssuedCertificate &issued = std::get<IssuedCertificate>(result);
    const Certificate certificate = readCertificatePem(issued.pem);
    QVERIFY(certificate);

    QVERIFY(chainsTo(certificate.get(), m_ca.get(), X509_PURPOSE_SSL_CLIENT));
    QVERIFY(!chainsTo(certificate.get(), m_ca.get(), X509_PURPOSE_SSL_SERVER));
    QCOMPARE(X509_get_extended_key_usage(certificate.get()), std::uint32_t(XKU_SSL_CLIENT));
    QCOMPARE(X509_get_key_usage(certificate.get()), std::uint32_t(KU_DIGITAL_SIGNATURE));
    QCOMPARE(X509_check_ca(certificate.get()), 0);
    QCOMPARE(X509_get_signature_nid(certificate.get()), NID_ecdsa_with_SHA256);
    QCOMPARE(authorityKeyIdOf(certificate.get()), subjectKeyIdOf(m_ca.get()));
    QCOMPARE(altNamesOf(certificate.get()), QStringList{"DNS:" + QString::fromStdString(deviceDnsName(kDeviceId))});

    const Request request = readRequest(bytes(csr));
    QCOMPARE(X509_NAME_cmp(X509_get_subject_name(certificate.get()), X509_REQ_get_subject_name(request.get())), 0);
    QCOMPARE(X509_NAME_cmp(X509_get_issuer_name(certificate.get()), X509_get_subject_name(m_ca.get())), 0);
    QCOMPARE(EVP_PKEY_eq(X509_get0_pubkey(certificate.get()), X509_REQ_get0_pubkey(request.get())), 1);

    QVERIFY(issued.notBefore >= before && issued.notBefore <= after);
    QCOMPARE(issued.notAfter - issued.notBefore, validityDays * kDay);
    QCOMPARE(secondsOf(X509_get0_notBefore(certificate.get())), issued.notBefore);
    QCOMPARE(secondsOf(X509_get0_notAfter(certificate.get())), issued.notAfter);

    QCOMPARE(issued.serialHex, serialHexOf(certificate.get()));
    QVERIFY2(QRegularExpression("^[89A-F][0-9A-F]{31}$").match(QString::fromStdString(issued.serialHex)).hasMatch(),
             issued.serialHex.c_str());
    const auto second = issueClientCertificate(csr, m_ca.get(), m_caKey.get(), validityDays);
    QVERIFY(std::holds_alternative<IssuedCertificate>(second));
    QVERIFY(std::get<IssuedCertificate>(second).serialHex != issued.serialHex);
}

void TestPki::issuingRefusals_data()
{
    QTest::addColumn<QByteArray>("csr");
    QTest::addColumn<bool>("otherCaKey");
    QTest::addColumn<int>("validityDays");
    QTest::addColumn<QString>("refusal");

    const QByteArray good = requestPem({.key = m_deviceKey.get()});
    QTest::newRow("garbage") << QByteArray("garbage") << false << 30 << "the request is not a PEM certificate signing request";
    QTest::newRow("signature tampered") << withDer(good, [](QByteArray &der) { der.back() = char(der.back() ^ 0x01); }) << false << 30
                                        << "the request's signature does not verify";
    QTest::newRow("no SAN") << requestPem({.key = m_deviceKey.get(), .altNameExtensions = {}}) << false << 30
                            << "the request names no subjectAltName";
    QTest::newRow("zero days") << good << false << 0 << "the validity must be at least one day";
    QTest::newRow("negative days") << good << false << -1 << "the validity must be at least one day";
    QTest::newRow("CA key of another CA") << good << true << 30 << "the CA key does not belong to the CA certificate";
}

void TestPki::issuingRefusals()
{
    QFETCH(QByteArray, csr);
    QFETCH(bool, otherCaKey);
    QFETCH(int, validityDays);
    QFETCH(QString, refusal);
    const Key other = generateP256Key();
    const auto result = issueClientCertificate(csr.toStdString(), m_ca.get(), otherCaKey ? other.get() : m_caKey.get(), validityDays);
    QVERIFY(std::holds_alternative<std::string>(result));
    QCOMPARE(QString::fromStdString(std::get<std::string>(result)), refusal);
}

void TestPki::serialHex_data()
{
    QTest::addColumn<QByteArray>("serial"); // as BN_hex2bn reads it
    QTest::addColumn<QString>("canonical");

    QTest::newRow("odd digit count gets its leading zero") << QByteArray("ABC") << "0ABC";
    QTest::newRow("one") << QByteArray("1") << "01";
    QTest::newRow("zero") << QByteArray("0") << "00";
    QTest::newRow("leading zero bytes dropped") << QByteArray("0000ff") << "FF";
    QTest::newRow("top bit set") << QByteArray("80") << "80";
    QTest::newRow("128 bits") << QByteArray("8a0f00000000000000000000000000c1") << "8A0F00000000000000000000000000C1";
    QTest::newRow("negative") << QByteArray("-5") << "-05";
}

void TestPki::serialHex()
{
    QFETCH(QByteArray, serial);
    QFETCH(QString, canonical);
    BIGNUM *raw = nullptr;
    QVERIFY(BN_hex2bn(&raw, serial.constData()) > 0);
    const BigNum number(raw);
    const Certificate certificate(X509_new());
    ASN1_INTEGER *integer = BN_to_ASN1_INTEGER(number.get(), nullptr);
    QCOMPARE(X509_set_serialNumber(certificate.get(), integer), 1);
    ASN1_INTEGER_free(integer);
    QCOMPARE(QString::fromStdString(serialHexOf(certificate.get())), canonical);
}

void TestPki::rfc3339_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00Z";
    QTest::newRow("a second before") << qint64(-1) << "1969-12-31T23:59:59Z";
    QTest::newRow("example") << qint64(1805019630) << "2027-03-14T10:20:30Z";
    QTest::newRow("leap day") << qint64(951782400) << "2000-02-29T00:00:00Z";
    QTest::newRow("last four-digit year") << qint64(253402300799) << "9999-12-31T23:59:59Z";
    QTest::newRow("five-digit year") << qint64(253402300800) << "";
    QTest::newRow("year zero") << qint64(-62167219200) << "0000-01-01T00:00:00Z";
    QTest::newRow("before year zero") << qint64(-62167219201) << "";
}

void TestPki::rfc3339()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(rfc3339Utc(seconds)), text);
}

void TestPki::failuresLeaveNoOpenSslErrors()
{
    ERR_clear_error();
    ERR_raise(ERR_LIB_USER, ERR_R_PASSED_INVALID_ARGUMENT);
    const unsigned long callersError = ERR_peek_error();
    QVERIFY(callersError != 0);

    QVERIFY(!readCertificatePem("junk"));
    QVERIFY(!readPrivateKeyPem("junk"));
    QVERIFY(checkEnrollmentRequest("junk", kDeviceId, "desktop", kDomain).has_value());
    QVERIFY(std::holds_alternative<std::string>(issueClientCertificate("junk", m_ca.get(), m_caKey.get(), 30)));
    const Key otherKey = generateP256Key();
    QVERIFY(!makeServerCertificate(m_ca.get(), otherKey.get(), otherKey.get(), {"localhost"}, 30));

    QCOMPARE(ERR_peek_last_error(), callersError);
    ERR_get_error();
    QCOMPARE(ERR_peek_error(), 0UL);
}

QTEST_GUILESS_MAIN(TestPki)
#include "test_pki.moc"
