#pragma once

#include <cstdint>
#include <optional>

namespace vellumora::host {

// Milliseconds since the kernel started this process (its clock-tick resolution, 10 ms on
// most systems), so that time before main() counts too.
std::optional<double> processAgeMs();
// Resident memory of this process in bytes.
std::optional<std::int64_t> residentMemoryBytes();
// The most resident memory this process has had, in bytes.
std::optional<std::int64_t> peakResidentMemoryBytes();

} // namespace vellumora::host
