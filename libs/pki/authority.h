#pragma once

#include "pki/keys.h"

#include <string>
#include <vector>

namespace vellumora::pki {

// Self-signed CA: CN=commonName, O=Vellumora; basicConstraints critical CA:TRUE, keyUsage
// critical keyCertSign+cRLSign, subjectKeyIdentifier; random positive 128-bit serial; valid
// from five minutes ago (for clocks running a little behind) for validityDays days.
// Null on failure, or when validityDays is not positive.
Certificate makeCaCertificate(EVP_PKEY *caKey, const std::string &commonName, int validityDays);

// Server certificate signed by the CA with SHA-256: CN = the first hostname, subjectAltName
// with every hostname (IP literals such as 127.0.0.1 or ::1 as IP addresses, the rest as DNS
// names), extendedKeyUsage serverAuth, keyUsage critical digitalSignature, basicConstraints
// critical CA:FALSE, subject and authority key identifiers; valid from five minutes ago for
// validityDays days. Null on failure, when hostnames is empty or holds an empty name, when the
// first is longer than a common name may be (64 characters), when validityDays is not
// positive, or when caKey does not belong to ca.
Certificate makeServerCertificate(const X509 *ca, EVP_PKEY *caKey, EVP_PKEY *serverKey, const std::vector<std::string> &hostnames,
                                  int validityDays);

} // namespace vellumora::pki
