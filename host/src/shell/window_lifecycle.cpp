#include "shell/window_lifecycle.h"

#include "bridge/host_log.h"

#include <QEvent>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace vellumora::host {

WindowLifecycle::WindowLifecycle(QWindow &window, ExitProcess exitProcess, QObject *parent)
      : QObject(parent), m_window(window), m_exitProcess(std::move(exitProcess))
{
    window.installEventFilter(this);
    const std::string label = window.objectName().toStdString();
    connect(&window, &QObject::destroyed, this, [label] { logLine("🗑️  Window destroyed: " + label); });
}

void WindowLifecycle::exitImmediately(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

bool WindowLifecycle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && event->type() == QEvent::Close) {
        logLine("🔴 Close requested for window: " + m_window.objectName().toStdString());
        logLine("🏁 Production mode: Exiting application");
        event->ignore();
        m_exitProcess(0);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellumora::host
