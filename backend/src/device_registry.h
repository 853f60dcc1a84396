#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vellumora::backend {

struct DeviceRecord
{
    std::string deviceId;
    std::string serialHex;
    std::string issuedAt; // RFC 3339
    std::string expiresAt; // RFC 3339
    std::string platform;
    std::string deviceModel;
    std::string osVersion;
    std::string revokedAt; // RFC 3339; empty while the certificate opens the OAuth routes
};

// What a registry call came to. The reason is for the operator's log and never holds a
// password.
struct RegistryOutcome
{
    enum class Kind {
        Done,
        // The database did not answer in time or cannot be reached even after reconnecting.
        Unreachable,
        // The database answered and said no: a serial recorded twice, one never recorded.
        Refused,
    };
    Kind kind = Kind::Done;
    std::string reason;

    bool done() const { return kind == Kind::Done; }
};

// The certificates this service issued: a client certificate opens the OAuth routes only
// while its serial is recorded and not revoked. Every instance of the service that shares
// the database sees a revocation on its next lookup. Safe to use from several threads.
class DeviceRegistry
{
public:
    virtual ~DeviceRegistry() = default;

    virtual RegistryOutcome record(const DeviceRecord &device) = 0;
    // *known: the serial is recorded and not revoked.
    virtual RegistryOutcome knowsSerial(const std::string &serialHex, bool *known) = 0;
    // Marks the device revoked at `at` and gives its record; revoking it again keeps the
    // first time. Refused when no device has the serial.
    virtual RegistryOutcome revoke(const std::string &serialHex, const std::string &at, DeviceRecord *device) = 0;
    // Every device recorded, in the order they were issued.
    virtual RegistryOutcome list(std::vector<DeviceRecord> *devices) = 0;
};

struct RegistrySettings
{
    // A postgresql:// URL, or empty for the SQLite file.
    std::string url;
    std::string sqlitePath;
    // The PostgreSQL password; empty leaves it to libpq (PGPASSFILE, ~/.pgpass).
    std::string password;
    // How long one call may wait for the database before it gives up.
    std::chrono::milliseconds timeout{5000};
};

// Opens the database and brings its schema to this program's version; nullptr with the
// reason when it cannot be reached or its schema is newer than this program.
std::unique_ptr<DeviceRegistry> openDeviceRegistry(const RegistrySettings &settings, std::string *error);

} // namespace vellumora::backend
