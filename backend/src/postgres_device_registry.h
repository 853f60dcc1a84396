#pragma once

#include "device_registry.h"

#include <map>
#include <mutex>
#include <thread>

namespace vellumora::backend {

// The registry in a PostgreSQL database that several instances of the service share. Each
// thread that calls it has a connection of its own, opened on its first call; a call whose
// connection was lost reconnects and runs once more, and no call waits longer than the time
// limit for the database.
class PostgresDeviceRegistry final : public DeviceRegistry
{
public:
    // `url` must not hold the password; an empty `password` leaves it to libpq.
    static std::unique_ptr<PostgresDeviceRegistry> open(const std::string &url, const std::string &password,
                                                        std::chrono::milliseconds timeout, std::string *error);
    ~PostgresDeviceRegistry() override;
    PostgresDeviceRegistry(const PostgresDeviceRegistry &) = delete;
    PostgresDeviceRegistry &operator=(const PostgresDeviceRegistry &) = delete;

    RegistryOutcome record(const DeviceRecord &device) override;
    RegistryOutcome knowsSerial(const std::string &serialHex, bool *known) override;
    RegistryOutcome revoke(const std::string &serialHex, const std::string &at, DeviceRecord *device) override;
    RegistryOutcome list(std::vector<DeviceRecord> *devices) override;

private:
    class Connection;
    class Rows;

    PostgresDeviceRegistry(std::string url, std::string password, std::chrono::milliseconds timeout);
    Connection &connectionOfThisThread();
    // Runs one of the prepared statements on this thread's connection.
    RegistryOutcome run(int statement, const std::vector<std::string> &parameters, Rows *rows);

    const std::string m_url;
    const std::string m_password;
    const std::chrono::milliseconds m_timeout;
    std::mutex m_mutex;
    std::map<std::thread::id, std::unique_ptr<Connection>> m_connections;
};

} // namespace vellumora::backend
