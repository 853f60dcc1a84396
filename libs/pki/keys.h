#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace vellumora::pki {

struct KeyFree
{
    void operator()(EVP_PKEY *key) const;
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

struct CertFree
{
    void operator()(X509 *certificate) const;
};
using Certificate = std::unique_ptr<X509, CertFree>;

// Null on failure.
Key generateP256Key();

// PKCS#8 PEM, unencrypted; empty on failure.
std::string privateKeyPem(const EVP_PKEY *key);
// Null on failure, and for encrypted keys: no password is ever asked for.
Key readPrivateKeyPem(std::string_view pem);

// Empty on failure.
std::string certificatePem(const X509 *certificate);
// Null on failure.
Certificate readCertificatePem(std::string_view pem);

// Base64 (standard alphabet, padded: 44 characters) of SHA-256 over the DER
// SubjectPublicKeyInfo, the form TLS public-key pins take. Empty on failure.
std::string spkiPinBase64(const EVP_PKEY *key);
std::string spkiPinBase64(const X509 *certificate);

} // namespace vellumora::pki
