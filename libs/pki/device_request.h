#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vellumora::pki {

// 8-4-4-4-12 lower-case hex digits, version nibble 4, variant nibble 8, 9, a or b.
bool isLowerCaseUuidV4(std::string_view text);

struct DeviceRequest
{
    std::string csrPem;
    std::string privateKeyPem; // PKCS#8, unencrypted: the caller seals it before storing
};

// A signing request for a new P-256 key pair with the subject CN = "Vellumora Desktop " +
// deviceId, O = "Vellumora", OU = "Desktop-" + platform in this order, one subjectAltName
// extension holding the one DNS name deviceId + "." + serviceDomain, signed with
// ecdsa-with-SHA256. The error text on failure, and when deviceId is not a lower-case UUID v4.
std::variant<DeviceRequest, std::string> buildDeviceRequest(const std::string &deviceId, const std::string &platform,
                                                            const std::string &serviceDomain);

// Checks a signing request sent for enrollment: std::nullopt when acceptable, otherwise a
// short English text saying what is wrong, fit to return to the client. Acceptable is what
// buildDeviceRequest makes for deviceId and the platform "desktop": a PEM request whose
// signature verifies with its own P-256 key, signed with ecdsa-with-SHA256, with exactly that
// subject (each entry its own RDN) and no extension but the subjectAltName, which names only
// deviceId + "." + serviceDomain as a DNS name.
std::optional<std::string> checkEnrollmentRequest(std::string_view csrPem, const std::string &deviceId, const std::string &platform,
                                                  const std::string &serviceDomain);

} // namespace vellumora::pki
