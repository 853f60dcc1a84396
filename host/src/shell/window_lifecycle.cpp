/*
 * Catches the main window's close event and turns it into the end of the process. A held close
 * leaves the window open; otherwise the supplied exit function runs with status 0.
 */
#include "shell/window_lifecycle.h"

#include "bridge/host_log.h"

#include <QEvent>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace vellumora::host {

WindowLifecycle::WindowLifecycle(QWindow &window, ExitProcess exitProcess, MayClose mayClose, QObject *parent)
      : QObject(parent), m_window(window), m_exitProcess(std::move(exitProcess)), m_mayClose(std::move(mayClose))
{
    window.installEventFilter(this);
    const std::string label = window.objectName().toStdString();
    connect(&window, &QObject::destroyed, this, [label] { logLine("🗑️  Window destroyed: " + label); });
}

void WindowLifecycle::exitImmediately(int status)
{
    // _Exit() skips destructors and exit handlers and need not flush stdio, so buffered output is
    // written first.
    std::fflush(nullptr);
    std::_Exit(status);
}

bool WindowLifecycle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && event->type() == QEvent::Close) {
        logLine("🔴 Close requested for window: " + m_window.objectName().toStdString());
        // Ignoring the event up front keeps the window open on both paths, and returning true
        // keeps the window from handling it. Without a mayClose function, closing is always
        // allowed.
        event->ignore();
        if (m_mayClose && !m_mayClose()) {
            logLine("ℹ️ Close held: the user is asked about unsaved work");
            return true;
        }
        logLine("🏁 Production mode: Exiting application");
        m_exitProcess(0);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellumora::host
