#pragma once

// Helpers shared by the library's sources; not part of its interface.

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellumora::pki::detail {

template<typename T, void (*Free)(T *)>
struct Freer
{
    void operator()(T *object) const { Free(object); }
};
template<typename T, void (*Free)(T *)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

using Bio = Owned<BIO, BIO_free_all>;
using BigNum = Owned<BIGNUM, BN_free>;
using Request = Owned<X509_REQ, X509_REQ_free>;
using Extension = Owned<X509_EXTENSION, X509_EXTENSION_free>;
using GeneralNames = Owned<GENERAL_NAMES, GENERAL_NAMES_free>;
using OctetString = Owned<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free>;

void freeExtensions(STACK_OF(X509_EXTENSION) * extensions);
using Extensions = Owned<STACK_OF(X509_EXTENSION), freeExtensions>;

// Refusals that the request checks and the issuing share.
inline constexpr std::string_view kNotARequest = "the request is not a PEM certificate signing request";
inline constexpr std::string_view kBadSignature = "the request's signature does not verify";

// Drops the errors OpenSSL queues while it lives: the library reports failures itself, and
// stale errors in the thread's queue would mislead the caller's next OpenSSL call (TLS above all).
class ErrorQueueScope
{
public:
    ErrorQueueScope() { ERR_set_mark(); }
    ~ErrorQueueScope() { ERR_pop_to_mark(); }
    ErrorQueueScope(const ErrorQueueScope &) = delete;
    ErrorQueueScope &operator=(const ErrorQueueScope &) = delete;
};

// A read-only memory BIO over text; null when it is too long for OpenSSL's int sizes.
// Secure memory is for text holding private keys: it is wiped when freed.
Bio readBio(std::string_view text);
Bio writeBio(bool secureMemory = false);
std::string contentsOf(BIO *bio);

// Null on failure.
Request readRequestPem(std::string_view pem);
// A request whose signature verifies with its own key; null, with kNotARequest or
// kBadSignature in refusal, otherwise.
Request readSignedRequestPem(std::string_view pem, std::string_view *refusal);

// One more RDN of one entry, in UTF-8.
bool addNameEntry(X509_NAME *name, int nid, const std::string &value);

// IP literals (127.0.0.1, ::1) as IP addresses, the rest as DNS names. Built directly rather
// than through OpenSSL's configuration syntax, where a comma in a name would start another
// entry. Null on failure or when a name is empty.
GeneralNames subjectAltNames(const std::vector<std::string> &names);

// Random, positive, exactly 128 bits (top bit set), so its hex form always has 32 digits.
bool setRandomSerial(X509 *certificate);
bool setValidity(X509 *certificate, std::time_t notBefore, int validityDays);
// An extension from OpenSSL's configuration syntax; only for fixed texts, never for values
// that come from outside, whose commas would be read as syntax.
bool addExtension(X509 *certificate, int nid, const char *value);
// The issuer's subject key identifier, which the issuer must carry.
bool addAuthorityKeyId(X509 *certificate, const X509 *issuer);
// The SubjectPublicKeyInfo hashed, as RFC 5280 suggests.
bool addSubjectKeyId(X509 *certificate);

} // namespace vellumora::pki::detail
