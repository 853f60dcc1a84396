#pragma once

#include <QString>

namespace e2e {

// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW), so
// the program may still say no. False when the display cannot be reached.
bool askWindowToClose(const QString &windowId);

} // namespace e2e
