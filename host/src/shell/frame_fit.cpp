/*
 * Brings a window that does not fit its screen inside the free area once the window system has
 * framed it. An event filter waits for the window's first expose, fit() measures the real frame,
 * and the object then schedules its own deletion.
 */
#include "shell/frame_fit.h"

#include <QEvent>
#include <QScreen>
#include <QWindow>

namespace vellumora::host {

FrameFit::FrameFit(QWindow &window) : QObject(&window), m_window(window)
{
    window.installEventFilter(this);
}

QRect FrameFit::fitted(const QRect &frame, const QRect &available)
{
    if (available.isEmpty() || available.contains(frame))
        return frame;
    const QSize size = frame.size().boundedTo(available.size());
    // A 1200x850 frame in a free area of 1024x768 at (0, 32) becomes 1024x768 at (0, 32); an
    // 800x600 frame that only sticks out keeps its size and moves to (112, 116).
    const QPoint topLeft(available.x() + (available.width() - size.width()) / 2, available.y() + (available.height() - size.height()) / 2);
    return {topLeft, size};
}

bool FrameFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && event->type() == QEvent::Expose && m_window.isExposed()) {
        fit();
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}

void FrameFit::fit()
{
    const QScreen *screen = m_window.screen();
    // Full screen and maximized windows are the window manager's to place.
    if (!screen || m_window.windowStates() != Qt::WindowNoState)
        return;
    const QMargins margins = m_window.frameMargins();
    const QRect frame = m_window.frameGeometry();
    const QRect wanted = fitted(frame, screen->availableGeometry());
    if (wanted == frame)
        return;
    // resize() takes the size without decorations, so the frame margins come off first.
    const QSize client = wanted.size().shrunkBy(margins);
    // A minimum above the new size would contradict it, so it is lowered too; a smaller one stays.
    m_window.setMinimumSize(m_window.minimumSize().boundedTo(client));
    m_window.resize(client);
    m_window.setFramePosition(wanted.topLeft());
}

} // namespace vellumora::host
