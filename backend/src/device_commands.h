#pragma once

#include <QStringList>

namespace vellumora::backend {

// `devices list --config FILE` and `devices revoke SERIAL --config FILE`, run against the
// registry the configuration names, beside running instances. Prints the result and returns
// the exit status: 0 done, 1 refused (no such serial), 64 bad usage, 69 database unreachable,
// 78 bad configuration.
int runDevicesCommand(const QStringList &arguments, const char *usage);

} // namespace vellumora::backend
