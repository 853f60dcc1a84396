#pragma once

#include <functional>

class QWindow;

namespace vellumora::host {

class CommandBridge;

using WindowLookup = std::function<QWindow *()>;

// toggle_theater_mode, is_theater_mode, close_window, minimize_window, maximize_window:
// they act on the window that made the call, which is always the main window.
void registerWindowCommands(CommandBridge &bridge, WindowLookup window);

} // namespace vellumora::host
