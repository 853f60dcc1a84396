/*
 * Writes lines to stdout or stderr under one mutex shared by both streams, so lines logged from
 * several threads don't mix.
 */
#include "bridge/host_log.h"

#include <cstdio>
#include <mutex>

namespace vellumora::host {
namespace {
std::mutex &logMutex()
{
    static std::mutex mutex;
    return mutex;
}

void writeLine(std::FILE *stream, std::string_view line)
{
    std::lock_guard lock(logMutex());
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    // Flushed per line, so it shows at once even when the stream is a pipe or file.
    std::fflush(stream);
}
} // namespace

void logLine(std::string_view line)
{
    writeLine(stdout, line);
}

void logDetail(std::string_view label, std::string_view value)
{
    std::string text = "   ";
    text.append(label).append(": ").append(value);
    writeLine(stdout, text);
}

void logErrorLine(std::string_view line)
{
    writeLine(stderr, line);
}

} // namespace vellumora::host
