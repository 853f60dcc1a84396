#pragma once

#include "device_registry.h"

#include <mutex>

struct sqlite3;

namespace vellumora::backend {

// The registry in one SQLite file beside the process: right for a single instance. A call
// that finds the file locked by another writer waits up to the time limit, then gives up.
class SqliteDeviceRegistry final : public DeviceRegistry
{
public:
    static std::unique_ptr<SqliteDeviceRegistry> open(const std::string &path, std::chrono::milliseconds timeout, std::string *error);
    ~SqliteDeviceRegistry() override;
    SqliteDeviceRegistry(const SqliteDeviceRegistry &) = delete;
    SqliteDeviceRegistry &operator=(const SqliteDeviceRegistry &) = delete;

    RegistryOutcome record(const DeviceRecord &device) override;
    RegistryOutcome knowsSerial(const std::string &serialHex, bool *known) override;
    RegistryOutcome revoke(const std::string &serialHex, const std::string &at, DeviceRecord *device) override;
    RegistryOutcome list(std::vector<DeviceRecord> *devices) override;

private:
    explicit SqliteDeviceRegistry(sqlite3 *db);
    RegistryOutcome failure(int code) const;

    sqlite3 *m_db;
    std::mutex m_mutex;
};

} // namespace vellumora::backend
