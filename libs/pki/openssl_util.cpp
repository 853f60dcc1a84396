/*
 * Parses PEM requests into owned OpenSSL objects and fills in parts of a certificate: names,
 * serial, validity and extensions. Failure comes back as a null handle or false, and the owning
 * handles free whatever was built before an early return. The request readers stack up: a memory
 * BIO, a parsed request, then one whose signature has been verified. Functions taking a non-const
 * X509 change the caller's certificate in place, so its public key must be set before
 * addSubjectKeyId hashes it.
 */
#include "pki/openssl_util.h"

#include <openssl/pem.h>
#include <openssl/rand.h>

#include <climits>

namespace vellumora::pki::detail {

// Owned needs a deleter with one argument, while pop_free takes two: it frees each extension and
// then the stack.
void freeExtensions(STACK_OF(X509_EXTENSION) * extensions)
{
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
}

Bio readBio(std::string_view text)
{
    if (text.size() > INT_MAX)
        return nullptr;
    // The BIO points into text without copying it, so the characters must outlive the BIO.
    return Bio(BIO_new_mem_buf(text.data(), int(text.size())));
}

Bio writeBio(bool secureMemory)
{
    return Bio(BIO_new(secureMemory ? BIO_s_secmem() : BIO_s_mem()));
}

std::string contentsOf(BIO *bio)
{
    char *data = nullptr;
    // data points into the BIO's own buffer, hence the copy into a string that can outlive it.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, size_t(size)) : std::string();
}

Request readRequestPem(std::string_view pem)
{
    const Bio bio = readBio(pem);
    if (!bio)
        return nullptr;
    return Request(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr));
}

Request readSignedRequestPem(std::string_view pem, std::string_view *refusal)
{
    Request request = readRequestPem(pem);
    if (!request) {
        *refusal = kNotARequest;
        return nullptr;
    }
    // A get0 call lends the key: it belongs to the request and must not be freed here.
    EVP_PKEY *key = X509_REQ_get0_pubkey(request.get());
    // Verification gives 0 for a mismatch and a negative value for an error, so only 1 may pass.
    if (!key || X509_REQ_verify(request.get(), key) != 1) {
        *refusal = kBadSignature;
        return nullptr;
    }
    return request;
}

bool addNameEntry(X509_NAME *name, int nid, const std::string &value)
{
    return value.size() <= INT_MAX
           && X509_NAME_add_entry_by_NID(name, nid, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(value.data()), int(value.size()),
                                         -1, 0)
                  == 1;
}

GeneralNames subjectAltNames(const std::vector<std::string> &names)
{
    GeneralNames result(sk_GENERAL_NAME_new_null());
    if (!result)
        return nullptr;
    for (const std::string &text : names) {
        if (text.empty() || text.size() > INT_MAX)
            return nullptr;
        GENERAL_NAME *name = GENERAL_NAME_new();
        // A successful push makes the stack the owner, and later returns free the name through
        // result. Until then it must be freed by hand.
        if (!name || sk_GENERAL_NAME_push(result.get(), name) == 0) {
            GENERAL_NAME_free(name);
            return nullptr;
        }
        if (ASN1_OCTET_STRING *address = a2i_IPADDRESS(text.c_str())) {
            GENERAL_NAME_set0_value(name, GEN_IPADD, address);
            continue;
        }
        ASN1_IA5STRING *dnsName = ASN1_IA5STRING_new();
        if (!dnsName)
            return nullptr;
        // The entry takes ownership before the text is set, so a failure below frees dnsName along
        // with result.
        GENERAL_NAME_set0_value(name, GEN_DNS, dnsName);
        if (ASN1_STRING_set(dnsName, text.data(), int(text.size())) != 1)
            return nullptr;
    }
    return result;
}

bool setRandomSerial(X509 *certificate)
{
    const BigNum serial(BN_new());
    if (!serial || BN_rand(serial.get(), 128, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) != 1)
        return false;
    return BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr;
}

bool setValidity(X509 *certificate, std::time_t notBefore, int validityDays)
{
    // The end is counted from notBefore, not from the current time: 30 days give notBefore + 30 *
    // 86400 seconds.
    return validityDays > 0 && ASN1_TIME_set(X509_getm_notBefore(certificate), notBefore)
           && X509_time_adj_ex(X509_getm_notAfter(certificate), validityDays, 0, &notBefore);
}

bool addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as the subject because the value "hash" is computed from its
    // public key.
    X509V3_set_ctx(&context, nullptr, certificate, nullptr, nullptr, 0);
    const Extension extension(X509V3_EXT_nconf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

bool addAuthorityKeyId(X509 *certificate, const X509 *issuer)
{
    const OctetString issuerKeyId(static_cast<ASN1_OCTET_STRING *>(X509_get_ext_d2i(issuer, NID_subject_key_identifier, nullptr, nullptr)));
    if (!issuerKeyId)
        return false;
    const Owned<AUTHORITY_KEYID, AUTHORITY_KEYID_free> authorityKeyId(AUTHORITY_KEYID_new());
    if (!authorityKeyId)
        return false;
    authorityKeyId->keyid = ASN1_OCTET_STRING_dup(issuerKeyId.get());
    // X509V3_ADD_DEFAULT fails when the certificate already has this extension.
    return authorityKeyId->keyid
           && X509_add1_ext_i2d(certificate, NID_authority_key_identifier, authorityKeyId.get(), 0, X509V3_ADD_DEFAULT) == 1;
}

bool addSubjectKeyId(X509 *certificate)
{
    return addExtension(certificate, NID_subject_key_identifier, "hash");
}

} // namespace vellumora::pki::detail
