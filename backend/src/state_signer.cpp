#include "state_signer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace vellumora::backend {
namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

StateSigner::StateSigner(QByteArray key) : m_key(std::move(key)) {}

StateSigner::~StateSigner()
{
    // A plain memset on memory about to be freed may be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(m_key.data(), size_t(m_key.size()));
}

// Gives 32 bytes, or an empty array when the HMAC fails. verify() has to treat empty as a refusal.
QByteArray StateSigner::mac(const QByteArray &payload) const
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), m_key.constData(), int(m_key.size()), reinterpret_cast<const unsigned char *>(payload.constData()),
              size_t(payload.size()), digest, &length))
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

QString StateSigner::sign(const StateClaims &claims) const
{
    unsigned char nonce[16];
    RAND_bytes(nonce, sizeof nonce);
    const QByteArray payload
        = QJsonDocument(
              QJsonObject{
                  {"p", claims.provider},
                  {"r", claims.redirectUri},
                  {"s", claims.deviceSerial},
                  {"e", double(claims.expiresAt)},
                  {"n", QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(nonce), sizeof nonce).toBase64(kBase64Url))},
              })
              .toJson(QJsonDocument::Compact)
              .toBase64(kBase64Url);
    return QString::fromLatin1(payload + '.' + mac(payload).toBase64(kBase64Url));
}

std::variant<StateClaims, QString> StateSigner::verify(const QString &state, qint64 now) const
{
    const QByteArray text = state.toLatin1();
    const qsizetype dot = text.indexOf('.');
    const QByteArray payload = text.left(dot);
    // Aborting on errors matters: the default decoding skips foreign characters, and altered
    // spellings of a signature would then pass.
    const auto signature = QByteArray::fromBase64Encoding(text.mid(dot + 1), kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray expected = mac(payload);
    // Without a dot the index is -1, and an empty payload gives 0; both are refused. The sizes are
    // compared first because CRYPTO_memcmp reads the full length from both sides, in a time that
    // does not depend on where they differ. An empty expected value must refuse, or an empty
    // signature would match it.
    if (dot <= 0 || !signature || expected.isEmpty() || signature.decoded.size() != expected.size()
        || CRYPTO_memcmp(signature.decoded.constData(), expected.constData(), size_t(expected.size())) != 0)
        return QStringLiteral("the state was not issued by this service");
    const auto decoded = QByteArray::fromBase64Encoding(payload, kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    const QJsonObject object = decoded ? QJsonDocument::fromJson(decoded.decoded).object() : QJsonObject();
    StateClaims claims{object.value(QLatin1String("p")).toString(), object.value(QLatin1String("r")).toString(),
                       object.value(QLatin1String("s")).toString(), qint64(object.value(QLatin1String("e")).toDouble())};
    // Members that are missing or of the wrong type read as an empty string or 0 and are caught
    // here.
    if (claims.provider.isEmpty() || claims.expiresAt <= 0)
        return QStringLiteral("the state was not issued by this service");
    // The last second still counts: with expiresAt 1000, a now of 1000 passes and 1001 is refused.
    if (claims.expiresAt < now)
        return QStringLiteral("the state has expired: start the sign-in again");
    return claims;
}

} // namespace vellumora::backend
