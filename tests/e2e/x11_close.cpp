#include "e2e/x11_close.h"

// Xlib's macros (None, Bool, Status...) would clash with Qt's names: kept to this file.
#include <X11/Xlib.h>

namespace e2e {

bool askWindowToClose(const QString &windowId)
{
    bool parsed = false;
    const Window window = windowId.toULong(&parsed);
    Display *display = parsed ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    XCloseDisplay(display);
    return sent;
}

} // namespace e2e
