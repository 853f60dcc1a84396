/*
 * Signs a device's request into a client certificate and gives the text forms of serials and
 * times. issueClientCertificate() checks the CA pair and the validity, reads the request, copies
 * the identity from it and signs; the result carries the PEM, the serial from serialHexOf() and
 * the validity in epoch seconds. Failures come back as text there, and as empty strings from the
 * two formatting functions.
 */
#include "pki/client_certificate.h"

#include "pki/keys.h"
#include "pki/openssl_util.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace vellumora::pki {

std::variant<IssuedCertificate, std::string> issueClientCertificate(std::string_view csrPem, const X509 *ca, EVP_PKEY *caKey,
                                                                    int validityDays)
{
    const detail::ErrorQueueScope errors;
    if (!ca || !caKey || X509_check_private_key(ca, caKey) != 1)
        return std::string("the CA key does not belong to the CA certificate");
    if (validityDays <= 0)
        return std::string("the validity must be at least one day");
    std::string_view refusal;
    const detail::Request request = detail::readSignedRequestPem(csrPem, &refusal);
    if (!request)
        return std::string(refusal);
    const detail::Extensions extensions(X509_REQ_get_extensions(request.get()));
    // -1 stands both for a request without extensions and for one lacking this extension, so the
    // index is used below only when it is real.
    const int subjectAltName = extensions ? X509v3_get_ext_by_NID(extensions.get(), NID_subject_alt_name, -1) : -1;
    if (subjectAltName < 0)
        return std::string("the request names no subjectAltName");

    // Read once, so the certificate and the returned notBefore start from the same second.
    const std::time_t now = std::time(nullptr);
    const Certificate certificate(X509_new());
    X509 *raw = certificate.get();
    // Of the request's extensions just the subjectAltName is carried over, as a copy; constraints
    // and usages are set here, whatever the request asks for. Signing comes last because it covers
    // the rest.
    if (!raw || X509_set_version(raw, X509_VERSION_3) != 1 || !detail::setRandomSerial(raw) || !detail::setValidity(raw, now, validityDays)
        || X509_set_subject_name(raw, X509_REQ_get_subject_name(request.get())) != 1
        || X509_set_issuer_name(raw, X509_get_subject_name(ca)) != 1 || X509_set_pubkey(raw, X509_REQ_get0_pubkey(request.get())) != 1
        || X509_add_ext(raw, sk_X509_EXTENSION_value(extensions.get(), subjectAltName), -1) != 1
        || !detail::addExtension(raw, NID_basic_constraints, "critical,CA:FALSE")
        || !detail::addExtension(raw, NID_key_usage, "critical,digitalSignature")
        || !detail::addExtension(raw, NID_ext_key_usage, "clientAuth") || !detail::addSubjectKeyId(raw)
        || !detail::addAuthorityKeyId(raw, ca) || X509_sign(raw, caKey, EVP_sha256()) <= 0)
        return std::string("the certificate could not be made");
    // Widened before multiplying: in a 32-bit int the seconds would overflow from 24856 days on.
    IssuedCertificate issued{certificatePem(raw), serialHexOf(raw), now, now + std::int64_t(validityDays) * 24 * 60 * 60};
    if (issued.pem.empty() || issued.serialHex.empty())
        return std::string("the certificate could not be made");
    return issued;
}

std::string serialHexOf(const X509 *certificate)
{
    const detail::ErrorQueueScope errors;
    if (!certificate)
        return {};
    const detail::BigNum serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr));
    if (!serial)
        return {};
    // Zero takes one byte too, so that it shows as "00".
    std::vector<unsigned char> magnitude(size_t(std::max(1, BN_num_bytes(serial.get()))));
    // Pads to the full size of the buffer, so zero fills its one byte with 00.
    if (BN_bn2binpad(serial.get(), magnitude.data(), int(magnitude.size())) < 0)
        return {};
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    // The bytes hold the magnitude alone, so the sign is written separately.
    std::string hex = BN_is_negative(serial.get()) ? "-" : "";
    for (const unsigned char byte : magnitude) {
        // High half first: byte 0xA5 gives "A5", and 0x05 keeps its zero as "05".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

std::string rfc3339Utc(std::int64_t secondsSinceEpoch)
{
    const auto time = std::time_t(secondsSinceEpoch);
    std::tm parts{};
    // The comparison catches a value that a narrower time_t would have changed.
    if (time != secondsSinceEpoch || !gmtime_r(&time, &parts))
        return {};
    // RFC 3339 has four-digit years only.
    const long long year = parts.tm_year + 1900LL;
    if (year < 0 || year > 9999)
        return {};
    char text[32];
    // tm_mon counts from 0, so January needs the 1 added. Second 0 gives "1970-01-01T00:00:00Z":
    // 20 characters, which fit the buffer with their terminator.
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", year, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                  parts.tm_sec);
    return text;
}

} // namespace vellumora::pki
