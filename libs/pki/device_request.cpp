/*
 * Builds a device's certificate signing request and checks such a request at enrollment. Both
 * sides take the expected subject and DNS name from deviceSubject() and deviceDnsName(), so a
 * change there changes what is sent and what is accepted together. buildDeviceRequest() makes a
 * new key, fills in the request and signs it with that key. checkEnrollmentRequest() reads the
 * signed request, then tests key, signature algorithm, device id, platform, subject and extensions
 * in turn, and returns the first refusal.
 */
#include "pki/device_request.h"

#include "pki/keys.h"
#include "pki/openssl_util.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <vector>

namespace vellumora::pki {
namespace {

// Compared in checkEnrollmentRequest(); buildDeviceRequest() takes the platform as it is given.
constexpr std::string_view kRequiredPlatform = "desktop";
constexpr std::string_view kNotAUuid = "device_id is not a lower-case UUID v4";

struct SubjectEntry
{
    int nid;
    std::string value;
};

// The order of the entries is part of the contract, as subjectIs() compares by position. Platform
// "desktop" gives the unit "Desktop-desktop".
std::vector<SubjectEntry> deviceSubject(const std::string &deviceId, const std::string &platform)
{
    return {{NID_commonName, "Vellumora Desktop " + deviceId},
            {NID_organizationName, "Vellumora"},
            {NID_organizationalUnitName, "Desktop-" + platform}};
}

std::string deviceDnsName(const std::string &deviceId, const std::string &serviceDomain)
{
    return deviceId + "." + serviceDomain;
}

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Names may be stored in several ASN.1 string types; converting to UTF-8 compares their text
// whatever the type. The length is taken from OpenSSL rather than from a terminator, so a zero
// byte inside stays part of the value and makes it differ.
std::optional<std::string> utf8Of(const ASN1_STRING *text)
{
    unsigned char *utf8 = nullptr;
    const int size = ASN1_STRING_to_UTF8(&utf8, text);
    if (size < 0)
        return std::nullopt;
    std::string result(reinterpret_cast<const char *>(utf8), size_t(size));
    OPENSSL_free(utf8);
    return result;
}

// Each entry in an RDN of its own: "CN=a+O=b" would otherwise pass for "CN=a, O=b".
bool subjectIs(const X509_NAME *name, const std::vector<SubjectEntry> &expected)
{
    // The count goes first: it refuses extra entries and keeps the loop's index within the name.
    if (X509_NAME_entry_count(name) != int(expected.size()))
        return false;
    for (int index = 0; index < int(expected.size()); ++index) {
        const X509_NAME_ENTRY *entry = X509_NAME_get_entry(name, index);
        // OpenSSL numbers the RDNs from 0, and entries sharing one have the same number.
        // "CN=a+O=b" has sets 0 and 0, so the entry at index 1 fails. A value that cannot be
        // converted is nullopt, which equals no expected text.
        if (X509_NAME_ENTRY_set(entry) != index || OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)) != expected[index].nid
            || utf8Of(X509_NAME_ENTRY_get_data(entry)) != expected[index].value)
            return false;
    }
    return true;
}

// Call onlySubjectAltNames() first: the decoded extension is cast to GENERAL_NAMES, which is right
// for a subjectAltName alone.
bool namesOnlyDnsName(const STACK_OF(X509_EXTENSION) * extensions, const std::string &dnsName)
{
    if (sk_X509_EXTENSION_num(extensions) != 1)
        return false;
    const detail::GeneralNames names(static_cast<GENERAL_NAMES *>(X509V3_EXT_d2i(sk_X509_EXTENSION_value(extensions, 0))));
    if (!names || sk_GENERAL_NAME_num(names.get()) != 1)
        return false;
    const GENERAL_NAME *name = sk_GENERAL_NAME_value(names.get(), 0);
    if (name->type != GEN_DNS)
        return false;
    const ASN1_IA5STRING *text = name->d.dNSName;
    // Compares by length and byte for byte, so a different letter case or an embedded zero byte is
    // a mismatch.
    return std::string_view(reinterpret_cast<const char *>(ASN1_STRING_get0_data(text)), size_t(ASN1_STRING_length(text))) == dnsName;
}

// True for an empty list as well; namesOnlyDnsName() is what demands that one is there.
bool onlySubjectAltNames(const STACK_OF(X509_EXTENSION) * extensions)
{
    for (int index = 0; index < sk_X509_EXTENSION_num(extensions); ++index) {
        if (OBJ_obj2nid(X509_EXTENSION_get_object(sk_X509_EXTENSION_value(extensions, index))) != NID_subject_alt_name)
            return false;
    }
    return true;
}

// The key type is tested before the curve, since other key types can have group names too. A name
// that does not fit the buffer fails the call and counts as not P-256.
bool isP256(const EVP_PKEY *key)
{
    std::array<char, 64> group{};
    return EVP_PKEY_is_a(key, "EC") && EVP_PKEY_get_group_name(key, group.data(), group.size(), nullptr) == 1
           && std::string_view(group.data()) == SN_X9_62_prime256v1;
}

std::string pemOf(X509_REQ *request)
{
    const detail::Bio bio = detail::writeBio();
    if (!bio || PEM_write_bio_X509_REQ(bio.get(), request) != 1)
        return {};
    return detail::contentsOf(bio.get());
}

} // namespace

bool isLowerCaseUuidV4(std::string_view text)
{
    // This also keeps the fixed positions read below within the text.
    if (text.size() != 36)
        return false;
    for (size_t index = 0; index < text.size(); ++index) {
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? text[index] != '-' : !isLowerHex(text[index]))
            return false;
    }
    // Position 14 holds the version and 19 the variant, whose top two bits must be 10: hence 8, 9,
    // a or b. "123e4567-e89b-42d3-a456-426614174000" passes with 4 and a; a 1 at position 14 would
    // fail.
    return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

std::variant<DeviceRequest, std::string> buildDeviceRequest(const std::string &deviceId, const std::string &platform,
                                                            const std::string &serviceDomain)
{
    const detail::ErrorQueueScope errors;
    if (!isLowerCaseUuidV4(deviceId))
        return std::string(kNotAUuid);
    const std::string failed = "the signing request could not be made";
    // A new key on each call: two requests for the same device do not share one, and the private
    // half leaves here only in the result.
    const Key key = generateP256Key();
    const detail::Request request(X509_REQ_new());
    if (!key || !request || X509_REQ_set_version(request.get(), X509_REQ_VERSION_1) != 1
        || X509_REQ_set_pubkey(request.get(), key.get()) != 1)
        return failed;
    X509_NAME *subject = X509_REQ_get_subject_name(request.get());
    for (const SubjectEntry &entry : deviceSubject(deviceId, platform)) {
        if (!detail::addNameEntry(subject, entry.nid, entry.value))
            return failed;
    }
    const detail::GeneralNames names = detail::subjectAltNames({deviceDnsName(deviceId, serviceDomain)});
    if (!names)
        return failed;
    detail::Extensions extensions(sk_X509_EXTENSION_new_null());
    detail::Extension subjectAltName(X509V3_EXT_i2d(NID_subject_alt_name, 0, names.get()));
    // The push stores the pointer without copying. Until it succeeds subjectAltName still owns the
    // extension, so a failure frees it; afterwards the stack does, and ownership has to be
    // released to avoid freeing it twice.
    if (!extensions || !subjectAltName || sk_X509_EXTENSION_push(extensions.get(), subjectAltName.get()) == 0)
        return failed;
    subjectAltName.release();
    // The extensions are part of what is signed, so they go in before the signature.
    if (X509_REQ_add_extensions(request.get(), extensions.get()) != 1 || X509_REQ_sign(request.get(), key.get(), EVP_sha256()) <= 0)
        return failed;
    DeviceRequest result{pemOf(request.get()), privateKeyPem(key.get())};
    if (result.csrPem.empty() || result.privateKeyPem.empty())
        return failed;
    return result;
}

std::optional<std::string> checkEnrollmentRequest(std::string_view csrPem, const std::string &deviceId, const std::string &platform,
                                                  const std::string &serviceDomain)
{
    const detail::ErrorQueueScope errors;
    std::string_view refusal;
    const detail::Request request = detail::readSignedRequestPem(csrPem, &refusal);
    if (!request)
        return std::string(refusal);
    // Borrowed from the request, so it is not to be freed and lasts as long as request does.
    EVP_PKEY *key = X509_REQ_get0_pubkey(request.get());
    if (!isP256(key))
        return "the key is not an ECDSA P-256 key";
    // A P-256 key does not settle the digest: the same key could sign with SHA-384.
    if (X509_REQ_get_signature_nid(request.get()) != NID_ecdsa_with_SHA256)
        return "the request is not signed with ecdsa-with-SHA256";
    // Checked before the id goes into the expected names. A valid id is 36 characters of hex
    // digits and dashes, which fits one DNS label of at most 63.
    if (!isLowerCaseUuidV4(deviceId))
        return std::string(kNotAUuid);
    if (platform != kRequiredPlatform)
        return "platform must be " + std::string(kRequiredPlatform);
    if (!subjectIs(X509_REQ_get_subject_name(request.get()), deviceSubject(deviceId, platform)))
        return "the subject must be CN=Vellumora Desktop " + deviceId + ", O=Vellumora, OU=Desktop-" + platform + " in that order";
    const detail::Extensions extensions(X509_REQ_get_extensions(request.get()));
    // A request without extensions passes here and is refused below, where the message tells which
    // DNS name is expected. This test has to stay ahead of namesOnlyDnsName(), which relies on the
    // extension type.
    if (extensions && !onlySubjectAltNames(extensions.get()))
        return "the request must carry no extension but the subjectAltName";
    const std::string dnsName = deviceDnsName(deviceId, serviceDomain);
    if (!extensions || !namesOnlyDnsName(extensions.get(), dnsName))
        return "the request must name exactly one DNS name: " + dnsName;
    // No text means the request is accepted.
    return std::nullopt;
}

} // namespace vellumora::pki
