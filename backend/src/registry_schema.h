#pragma once

#include <string>
#include <vector>

namespace vellumora::backend {

// The device tables as both databases hold them. Step i brings a schema of version i to
// version i + 1; a database records its version in schema_version. A released step never
// changes: a new column is a new step.
const std::vector<std::string> &registrySchemaSteps();

constexpr const char *kSchemaVersionTable = "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";

std::string newerSchemaReason(long long found);
std::string duplicateSerialReason(const std::string &serialHex);
std::string unknownSerialReason(const std::string &serialHex);

} // namespace vellumora::backend
