/*
 * Encrypts texts with AES-256-GCM into printable strings and opens them again. A sealed value is a
 * version prefix followed by unpadded base64url of nonce, ciphertext and tag; seal() writes this
 * layout and openWith() takes it apart. SecretBox::open() gets the key from loadStorageKey, along
 * with a former key when the store and the file hold different ones. seal() uses the current key
 * alone, while unseal() tries the current key and then the former one. Once nothing is sealed
 * under the former key, the caller can have its file removed with retireFormerKey().
 */
#include "secrets/secret_box.h"

#include "secrets/key_provider.h"

#include <QDebug>
#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace vellumora::ui {
namespace {
// Version 2 binds a value to the slot it is stored in; version 1 values, sealed before
// that, are still opened in any slot.
constexpr QLatin1StringView kPrefix("vsealed:2:");
constexpr QLatin1StringView kSlotlessPrefix("vsealed:1:");
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

struct ContextDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// data() detaches, so writing through this pointer does not reach other holders of the same bytes.
// The const overload reads the shared bytes without a copy.
unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

// The prefix is authenticated too, so a sealed value cannot pass for another format version,
// and so is the slot, so a value cannot be moved to another slot.
bool addAssociatedData(EVP_CIPHER_CTX *context, bool encrypting, QLatin1StringView prefix, const QString &slot)
{
    QByteArray data = QByteArray(prefix.data(), prefix.size());
    // For slot "token" the authenticated text is "vsealed:2:token"; a version 1 value has just
    // "vsealed:1:", whatever the slot.
    if (prefix == kPrefix)
        data += slot.toUtf8();
    // A null output buffer tells OpenSSL that the input is only authenticated, not encrypted. This
    // must come after the init call and before the text itself.
    int length = 0;
    const auto *bytesIn = reinterpret_cast<const unsigned char *>(data.constData());
    return encrypting ? EVP_EncryptUpdate(context, nullptr, &length, bytesIn, int(data.size())) == 1
                      : EVP_DecryptUpdate(context, nullptr, &length, bytesIn, int(data.size())) == 1;
}

void forget(QByteArray &data)
{
    if (!data.isEmpty())
        OPENSSL_cleanse(data.data(), size_t(data.size()));
}
// Gives nullopt, without logging, for a key of the wrong size, a text without a known prefix,
// malformed base64, and a tag that does not match. The last also covers a wrong key or a wrong
// slot, so unseal() can simply try another key.
std::optional<QString> openWith(const QByteArray &key, const QString &sealed, const QString &slot)
{
    if (key.size() != kStorageKeySize || !SecretBox::isSealed(sealed))
        return std::nullopt;
    const QLatin1StringView prefix = sealed.startsWith(kPrefix) ? kPrefix : kSlotlessPrefix;
    const QByteArray encoded = QStringView(sealed).mid(prefix.size()).toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(encoded, kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    // Only the exact text seal() writes is accepted: no padding, no stray low bits in the last character.
    if (!decoded || decoded.decoded.toBase64(kBase64) != encoded)
        return std::nullopt;
    const QByteArray &data = decoded.decoded;
    // 28 bytes is the least possible, the sealed form of an empty text. With 40 bytes decoded, 12
    // are nonce, 12 ciphertext and 16 tag.
    if (data.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const int cipherSize = int(data.size()) - kNonceSize - kTagSize;
    const unsigned char *nonce = bytes(data);
    const unsigned char *cipher = nonce + kNonceSize;
    // OpenSSL takes the expected tag through a non-const pointer but only reads it.
    QByteArray tag = data.right(kTagSize);

    QByteArray clear(cipherSize, Qt::Uninitialized);
    const Context context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // The order is fixed: key and nonce, associated data, ciphertext, expected tag, final call.
    // Only the final call checks the tag, so clear holds unverified bytes until ok is true.
    const bool ok = context && EVP_DecryptInit_ex2(context.get(), EVP_aes_256_gcm(), bytes(key), nonce, nullptr) == 1
                    && addAssociatedData(context.get(), false, prefix, slot)
                    && EVP_DecryptUpdate(context.get(), bytes(clear), &length, cipher, cipherSize) == 1
                    && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, kTagSize, bytes(tag)) == 1
                    && EVP_DecryptFinal_ex(context.get(), bytes(clear) + length, &finalLength) == 1 && length + finalLength == cipherSize;
    std::optional<QString> result;
    if (ok)
        result = QString::fromUtf8(clear);
    // Wiped on failure too, since decryption writes to the buffer before the tag is checked.
    forget(clear);
    return result;
}
} // namespace

// Null when no usable key can be had. For any source but CredentialStoreThenFile the store stays
// null, which means the key file only. formerKeyFile is set only together with a former key, so
// retireFormerKey() cannot remove a file that holds the current key.
std::unique_ptr<SecretBox> SecretBox::open(const QString &dataDirectory, KeySource source)
{
    std::unique_ptr<CredentialStore> store;
    if (source == KeySource::CredentialStoreThenFile)
        store = std::make_unique<KeychainCredentialStore>();
    QByteArray leftInFile;
    std::optional<QByteArray> key = loadStorageKey(dataDirectory, store.get(), &leftInFile);
    if (!key)
        return nullptr;
    const QString formerKeyFile = leftInFile.isEmpty() ? QString() : storageKeyFilePath(dataDirectory);
    return std::make_unique<SecretBox>(std::move(*key), std::move(leftInFile), formerKeyFile);
}

// A key of the wrong size does not stop construction: seal() then returns an empty string and
// unseal() finds nothing under that key.
SecretBox::SecretBox(QByteArray key32, QByteArray formerKey32, QString formerKeyFile)
      : m_key(std::move(key32)), m_formerKey(std::move(formerKey32)), m_formerKeyFile(std::move(formerKeyFile))
{
    if (m_key.size() != kStorageKeySize)
        qWarning().noquote()
            << QStringLiteral("A storage key must have %1 bytes, not %2: nothing can be sealed").arg(kStorageKeySize).arg(m_key.size());
}

SecretBox::~SecretBox()
{
    forget(m_key);
    forget(m_formerKey);
}

// An empty result always means failure, because even an empty text seals to a string that starts
// with the prefix.
QString SecretBox::seal(const QString &plain, const QString &slot) const
{
    if (m_key.size() != kStorageKeySize)
        return {};
    QByteArray clear = plain.toUtf8();
    // Keeps nonce, text and tag together within int, the size type OpenSSL and openWith() work
    // with.
    if (clear.size() > INT_MAX - kNonceSize - kTagSize) {
        forget(clear);
        qWarning().noquote() << "A text of" << clear.size() << "bytes is too long to seal";
        return {};
    }
    // One buffer holds all three parts, so nothing has to be joined later. A 5-byte text takes 12
    // + 5 + 16 = 33 bytes, which become 44 base64 characters after the 10-character prefix.
    QByteArray sealed(kNonceSize + clear.size() + kTagSize, Qt::Uninitialized);
    unsigned char *nonce = bytes(sealed);
    unsigned char *cipher = nonce + kNonceSize;
    unsigned char *tag = cipher + clear.size();

    const Context context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // GCM's default nonce is the 12 bytes used here; a fresh random one per seal keeps nonces unique under one key.
    const bool ok = context && RAND_bytes(nonce, kNonceSize) == 1
                    && EVP_EncryptInit_ex2(context.get(), EVP_aes_256_gcm(), bytes(m_key), nonce, nullptr) == 1
                    && addAssociatedData(context.get(), true, kPrefix, slot)
                    && EVP_EncryptUpdate(context.get(), cipher, &length, bytes(clear), int(clear.size())) == 1
                    && EVP_EncryptFinal_ex(context.get(), cipher + length, &finalLength) == 1 && length + finalLength == clear.size()
                    && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, kTagSize, tag) == 1;
    forget(clear);
    if (!ok) {
        qWarning().noquote() << "Sealing failed in the crypto library";
        return {};
    }
    return kPrefix + QString::fromLatin1(sealed.toBase64(kBase64));
}

// underFormerKey is cleared first, so it has a defined value on every path. When it comes back
// true, the value still depends on the former key and has to be sealed again before that key's
// file may go.
std::optional<QString> SecretBox::unseal(const QString &sealed, const QString &slot, bool *underFormerKey) const
{
    if (underFormerKey)
        *underFormerKey = false;
    if (std::optional<QString> plain = openWith(m_key, sealed, slot))
        return plain;
    std::optional<QString> plain = m_formerKey.isEmpty() ? std::nullopt : openWith(m_formerKey, sealed, slot);
    if (plain && underFormerKey)
        *underFormerKey = true;
    return plain;
}

bool SecretBox::hasFormerKey() const
{
    return !m_formerKey.isEmpty();
}

// Call this only after every value under the former key has been sealed again: with the file gone,
// a later run cannot get that key back. The copy in memory stays, so this object can still open
// such values and hasFormerKey() remains true.
void SecretBox::retireFormerKey() const
{
    if (m_formerKeyFile.isEmpty() || !QFile::exists(m_formerKeyFile))
        return;
    if (QFile::remove(m_formerKeyFile))
        qInfo().noquote()
            << QStringLiteral("Every value sealed under the key in %1 is sealed under the credential store's key now: the file is removed")
                   .arg(m_formerKeyFile);
    else
        qWarning().noquote() << QStringLiteral("The storage key file %1 is no longer needed but cannot be removed").arg(m_formerKeyFile);
}

// Looks at the prefix alone, so a true result does not promise that unseal() will succeed.
bool SecretBox::isSealed(const QString &text)
{
    return text.startsWith(kPrefix) || text.startsWith(kSlotlessPrefix);
}

} // namespace vellumora::ui
