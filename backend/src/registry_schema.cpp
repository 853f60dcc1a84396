/*
 * Holds the schema steps and the refusal texts that the PostgreSQL and SQLite registries share, so
 * that both behave alike.
 */
#include "registry_schema.h"

namespace vellumora::backend {

// The number of steps is the program's schema version, now 2. Both databases run this SQL, so it
// must be valid in each; a step may hold several statements.
const std::vector<std::string> &registrySchemaSteps()
{
    // The first step also accepts the tables of the releases before schema_version existed.
    static const std::vector<std::string> steps = {
        "CREATE TABLE IF NOT EXISTS devices (serial TEXT PRIMARY KEY, device_id TEXT NOT NULL,"
        " platform TEXT NOT NULL, device_model TEXT NOT NULL, os_version TEXT NOT NULL,"
        " issued_at TEXT NOT NULL, expires_at TEXT NOT NULL);"
        "CREATE INDEX IF NOT EXISTS devices_by_id ON devices (device_id);",
        "ALTER TABLE devices ADD COLUMN revoked_at TEXT;",
    };
    return steps;
}

// `found` is the version read from the database.
std::string newerSchemaReason(long long found)
{
    return "the device database has schema version " + std::to_string(found) + ", newer than this program's "
           + std::to_string(registrySchemaSteps().size()) + ": run the newer vellumora-backend";
}

std::string duplicateSerialReason(const std::string &serialHex)
{
    return "a device with the serial " + serialHex + " is already recorded";
}

std::string unknownSerialReason(const std::string &serialHex)
{
    return "no device has the serial " + serialHex;
}

} // namespace vellumora::backend
