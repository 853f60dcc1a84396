/*
 * Reads this process's age and memory use from the proc file system. Each function opens its file
 * afresh and returns nothing when the expected fields cannot be read, so callers must handle an
 * empty result.
 */
#include "shell/process_stats.h"

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace vellumora::host {

std::optional<double> processAgeMs()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // The command name may hold spaces; the fields after it are plain numbers.
    const size_t nameEnd = line.rfind(')');
    // Searching from the end matters because the name may itself contain a closing parenthesis.
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 2));
    // They start at field 3 of stat(5); the start time is field 22.
    std::string skipped;
    for (int field = 3; field < 22; ++field)
        fields >> skipped;
    unsigned long long startTicks = 0;
    timespec now{};
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    // The start time counts from boot, so it needs the boot clock, which also runs during suspend.
    if (!(fields >> startTicks) || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::nullopt;
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    // With 100 ticks per second, start tick 12345 is 123450 ms; at 200000 ms since boot the age is
    // 76550 ms.
    return nowMs - double(startTicks) * 1000.0 / double(ticksPerSecond);
}

std::optional<std::int64_t> residentMemoryBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t sizePages = 0;
    std::int64_t residentPages = 0;
    if (!(statm >> sizePages >> residentPages))
        return std::nullopt;
    // statm counts pages: 5000 resident pages of 4096 bytes give 20480000 bytes.
    return residentPages * std::int64_t(sysconf(_SC_PAGESIZE));
}

std::optional<std::int64_t> peakResidentMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) != 0)
            continue;
        // The value follows the six characters of the label and is in kB, so "VmHWM: 2048 kB"
        // gives 2097152.
        std::istringstream fields(line.substr(6));
        std::int64_t kilobytes = 0;
        if (fields >> kilobytes)
            return kilobytes * 1024;
    }
    return std::nullopt;
}

} // namespace vellumora::host
