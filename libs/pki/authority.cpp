/*
 * Makes the two kinds of certificate of a small PKI: a self-signed CA and server certificates
 * signed by it. Both start from newCertificate(), then get their names and extensions, and are
 * signed last. A failing step returns null, and the owning handle frees the half-built
 * certificate.
 */
#include "pki/authority.h"

#include "pki/openssl_util.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace vellumora::pki {
namespace {

// Certificates made here are valid a little before they are made: a peer whose clock runs
// behind would otherwise refuse them as not valid yet.
constexpr std::time_t kBackdateSeconds = 5 * 60;

// Fills in what both kinds share: version, serial, validity and the subject's public key. Names,
// extensions and signature are left to the caller.
Certificate newCertificate(EVP_PKEY *subjectKey, int validityDays)
{
    Certificate certificate(X509_new());
    if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1 || !detail::setRandomSerial(certificate.get())
        || !detail::setValidity(certificate.get(), std::time(nullptr) - kBackdateSeconds, validityDays)
        || X509_set_pubkey(certificate.get(), subjectKey) != 1)
        return nullptr;
    return certificate;
}

} // namespace

Certificate makeCaCertificate(EVP_PKEY *caKey, const std::string &commonName, int validityDays)
{
    const detail::ErrorQueueScope errors;
    if (!caKey)
        return nullptr;
    Certificate certificate = newCertificate(caKey, validityDays);
    if (!certificate)
        return nullptr;
    // This pointer belongs to the certificate, so entries added through it land in the certificate
    // itself and it must not be freed.
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509 *raw = certificate.get();
    // The order matters: the issuer is a copy of the subject, so both name entries have to be in
    // first, and the signature covers all that is set before it. X509_sign returns the signature's
    // length, hence the test against 0 rather than 1.
    if (!detail::addNameEntry(name, NID_commonName, commonName) || !detail::addNameEntry(name, NID_organizationName, "Vellumora")
        || X509_set_issuer_name(raw, name) != 1 || !detail::addExtension(raw, NID_basic_constraints, "critical,CA:TRUE")
        || !detail::addExtension(raw, NID_key_usage, "critical,keyCertSign,cRLSign") || !detail::addSubjectKeyId(raw)
        || X509_sign(raw, caKey, EVP_sha256()) <= 0)
        return nullptr;
    return certificate;
}

Certificate makeServerCertificate(const X509 *ca, EVP_PKEY *caKey, EVP_PKEY *serverKey, const std::vector<std::string> &hostnames,
                                  int validityDays)
{
    const detail::ErrorQueueScope errors;
    // Signing with a key that does not match ca would work, but the result would not verify
    // against ca.
    if (!ca || !caKey || !serverKey || hostnames.empty() || X509_check_private_key(ca, caKey) != 1)
        return nullptr;
    const detail::GeneralNames names = detail::subjectAltNames(hostnames);
    if (!names)
        return nullptr;
    Certificate certificate = newCertificate(serverKey, validityDays);
    if (!certificate)
        return nullptr;
    X509 *raw = certificate.get();
    // The issuer has to equal the CA's subject for a peer to build the chain. The alternative
    // names are encoded into the certificate, so names keeps its own copy to free.
    if (!detail::addNameEntry(X509_get_subject_name(raw), NID_commonName, hostnames.front())
        || X509_set_issuer_name(raw, X509_get_subject_name(ca)) != 1
        || X509_add1_ext_i2d(raw, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) != 1
        || !detail::addExtension(raw, NID_basic_constraints, "critical,CA:FALSE")
        || !detail::addExtension(raw, NID_key_usage, "critical,digitalSignature")
        || !detail::addExtension(raw, NID_ext_key_usage, "serverAuth") || !detail::addSubjectKeyId(raw)
        || !detail::addAuthorityKeyId(raw, ca) || X509_sign(raw, caKey, EVP_sha256()) <= 0)
        return nullptr;
    return certificate;
}

} // namespace vellumora::pki
