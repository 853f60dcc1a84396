#pragma once

#include <memory>
#include <mutex>
#include <string>

struct sqlite3;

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
};

// The certificates this service issued, in SQLite: a client certificate opens the OAuth
// routes only while its serial is recorded here. Safe to use from several threads.
class DeviceRegistry
{
public:
    // nullptr with the reason when the database cannot be opened or prepared.
    static std::unique_ptr<DeviceRegistry> open(const std::string &path, std::string *error);
    ~DeviceRegistry();
    DeviceRegistry(const DeviceRegistry &) = delete;
    DeviceRegistry &operator=(const DeviceRegistry &) = delete;

    bool record(const DeviceRecord &device, std::string *error);
    bool knowsSerial(const std::string &serialHex);

private:
    explicit DeviceRegistry(sqlite3 *db);

    sqlite3 *m_db;
    std::mutex m_mutex;
};

} // namespace vellumora::backend
