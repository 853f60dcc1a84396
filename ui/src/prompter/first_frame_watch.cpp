#include "prompter/first_frame_watch.h"

#include <QQuickWindow>

namespace vellumora::ui {

FirstFrameWatch::FirstFrameWatch(QQuickWindow &window, QObject *parent) : QObject(parent), m_window(window)
{
    // Runs on the render thread while the GUI thread is blocked, so this object is alive.
    connect(
        &window, &QQuickWindow::afterSynchronizing, this,
        [this] {
            if (m_armed.exchange(false))
                m_inFrame = true;
        },
        Qt::DirectConnection);
    // Queued, so a watch destroyed meanwhile simply hears nothing.
    connect(
        &window, &QQuickWindow::frameSwapped, this,
        [this] {
            if (m_inFrame.exchange(false))
                emit drawn();
        },
        Qt::QueuedConnection);
}

void FirstFrameWatch::arm()
{
    m_inFrame = false;
    m_armed = true;
    m_window.update();
}

} // namespace vellumora::ui
