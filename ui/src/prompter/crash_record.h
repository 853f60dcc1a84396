#pragma once

#include <QString>

#include <optional>

namespace vellumora::ui {

// What tells a crash from a kill: a handler of the fatal signals (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT) writes the fingerprint of the script being shown to a file before the
// program dies as it would have. A kill from outside, a power cut or a clean end leave no
// record. One record file per process.
namespace crash_record {

// Installs the handlers once; later calls change only where the record goes. The handlers
// before ours (a sanitiser's) still run after it.
void arm(const QString &path);
// The script on its way to the screen, or empty when none is.
void setShowing(const QString &fingerprint);
// The fingerprint a crash left at the path, and the record gone; nothing when none is there.
std::optional<QString> take(const QString &path);

} // namespace crash_record
} // namespace vellumora::ui
