#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vellumora::host {

class CommandBridge;

// Opens an address with the system's default handler; returns the system's error text on
// failure. Runs on a runtime thread.
using UrlOpener = std::function<std::optional<QString>(const QString &url)>;

std::optional<QString> openWithDesktopHandler(const QString &url);

// open_url and the test_event_emit probe of the event channel.
void registerSystemCommands(CommandBridge &bridge, UrlOpener opener);

} // namespace vellumora::host
