#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vellumora::pki {

struct IssuedCertificate
{
    std::string pem;
    std::string serialHex; // as serialHexOf gives it
    std::int64_t notBefore; // seconds since the epoch
    std::int64_t notAfter;
};

// Issues a client certificate for a request that checkEnrollmentRequest accepted: the
// request's subject, subjectAltName and public key; a random positive 128-bit serial; valid
// from now for validityDays days; basicConstraints critical CA:FALSE, keyUsage critical
// digitalSignature, extendedKeyUsage clientAuth, subject and authority key identifiers;
// signed by caKey with SHA-256. The error text on failure.
std::variant<IssuedCertificate, std::string> issueClientCertificate(std::string_view csrPem, const X509 *ca, EVP_PKEY *caKey,
                                                                    int validityDays);

// The serial number as upper-case hex, two digits for each byte of its magnitude without
// leading zero bytes ("0ABC", "00" for zero, "-05" for minus five): the form
// `openssl x509 -serial` and nginx's $ssl_client_serial show. Serials issued here always have
// 32 digits. Empty on failure.
std::string serialHexOf(const X509 *certificate);

// E.g. "2027-03-14T10:20:30Z"; empty when the time cannot be represented.
std::string rfc3339Utc(std::int64_t secondsSinceEpoch);

} // namespace vellumora::pki
