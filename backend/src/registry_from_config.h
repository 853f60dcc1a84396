#pragma once

#include "backend_config.h"
#include "device_registry.h"

#include <memory>

namespace vellumora::backend {

// The registry the configuration names: PostgreSQL when `database` holds a URL, otherwise
// the SQLite file. nullptr with the reason when the password file cannot be read or the
// database cannot be opened.
std::unique_ptr<DeviceRegistry> openConfiguredRegistry(const BackendConfig &config, QString *error);

} // namespace vellumora::backend
