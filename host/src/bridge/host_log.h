#pragma once

#include <string_view>

// Diagnostic lines of the host: one line per event, emoji first, detail lines indented
// by three spaces. Safe to call from any thread.
namespace vellumora::host {

void logLine(std::string_view line);
void logDetail(std::string_view label, std::string_view value);
void logErrorLine(std::string_view line);

} // namespace vellumora::host
