/*
 * Generates P-256 keys, reads and writes private keys and certificates as PEM, and derives the
 * base64 SHA-256 pin of a public key. The public functions open an ErrorQueueScope before their
 * first OpenSSL call and report failure by a null pointer or an empty string. Both pin functions
 * encode the public key to DER and share one hashing helper. Nothing is kept between calls.
 */
#include "pki/keys.h"

#include "pki/openssl_util.h"

#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <array>

namespace vellumora::pki {
namespace {

// Refuses every password request, so an encrypted key fails instead of prompting on the terminal.
int noPassword(char *, int, int, void *)
{
    return -1;
}

std::string pinOf(const unsigned char *der, int size)
{
    // The i2d functions report failure as a negative size, which the callers pass on unchecked; it
    // must stop here, before the cast to size_t.
    if (size <= 0)
        return {};
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestSize = 0;
    if (EVP_Digest(der, size_t(size), digest.data(), &digestSize, EVP_sha256(), nullptr) != 1)
        return {};
    // Base64 turns every 3 bytes into 4 characters, and EVP_EncodeBlock adds a terminating NUL,
    // hence the + 1. The 32 bytes of SHA-256 give 4 * 11 = 44 characters.
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
    const int length = EVP_EncodeBlock(base64.data(), digest.data(), int(digestSize));
    return std::string(reinterpret_cast<const char *>(base64.data()), size_t(length));
}

} // namespace

void KeyFree::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

void CertFree::operator()(X509 *certificate) const
{
    X509_free(certificate);
}

Key generateP256Key()
{
    // Declared first and so destroyed last: errors queued while later locals are freed are dropped
    // too.
    const detail::ErrorQueueScope errors;
    return Key(EVP_EC_gen("P-256"));
}

std::string privateKeyPem(const EVP_PKEY *key)
{
    const detail::ErrorQueueScope errors;
    // Secure memory, because the null cipher passed below leaves the key readable in this buffer.
    const detail::Bio bio = detail::writeBio(true);
    if (!key || !bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return detail::contentsOf(bio.get());
}

Key readPrivateKeyPem(std::string_view pem)
{
    const detail::ErrorQueueScope errors;
    const detail::Bio bio = detail::readBio(pem);
    if (!bio)
        return nullptr;
    return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassword, nullptr));
}

std::string certificatePem(const X509 *certificate)
{
    const detail::ErrorQueueScope errors;
    const detail::Bio bio = detail::writeBio();
    if (!certificate || !bio || PEM_write_bio_X509(bio.get(), certificate) != 1)
        return {};
    return detail::contentsOf(bio.get());
}

Certificate readCertificatePem(std::string_view pem)
{
    const detail::ErrorQueueScope errors;
    const detail::Bio bio = detail::readBio(pem);
    if (!bio)
        return nullptr;
    return Certificate(PEM_read_bio_X509(bio.get(), nullptr, noPassword, nullptr));
}

std::string spkiPinBase64(const EVP_PKEY *key)
{
    const detail::ErrorQueueScope errors;
    if (!key)
        return {};
    unsigned char *der = nullptr;
    const int size = i2d_PUBKEY(key, &der);
    std::string pin = pinOf(der, size);
    // With der null at the call, i2d_PUBKEY allocated the buffer itself, so it is freed here;
    // after a failure it is still null, which OPENSSL_free accepts.
    OPENSSL_free(der);
    return pin;
}

std::string spkiPinBase64(const X509 *certificate)
{
    const detail::ErrorQueueScope errors;
    if (!certificate)
        return {};
    // The public key exactly as the certificate encodes it, which is what a TLS peer hashes.
    unsigned char *der = nullptr;
    const int size = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
    std::string pin = pinOf(der, size);
    OPENSSL_free(der);
    return pin;
}

} // namespace vellumora::pki
