/*
 * Turns a running Qt animation into single frame requests: a tick uses up the pending request and
 * calls the handler, and the animation stops unless the handler asked for another frame.
 */
#include "prompter/animation_frame_clock.h"

namespace vellumora::ui {

AnimationFrameClock::AnimationFrameClock(QObject *parent) : QAbstractAnimation(parent)
{
    m_clock.start();
}

void AnimationFrameClock::requestFrame()
{
    m_pending = true;
    if (state() != QAbstractAnimation::Running) {
        // Starting may tick at once; that is not the next frame.
        m_starting = true;
        start();
        m_starting = false;
    }
}

void AnimationFrameClock::cancelFrame()
{
    m_pending = false;
    if (state() == QAbstractAnimation::Running)
        stop();
}

void AnimationFrameClock::updateCurrentTime(int)
{
    if (m_starting || !m_pending)
        return;
    // Cleared before the handler runs, so that a request made inside it survives for the next
    // tick.
    m_pending = false;
    if (m_handler) {
        const qint64 start = m_recordHandlerTime ? m_clock.nsecsElapsed() : 0;
        m_handler();
        if (m_recordHandlerTime)
            m_recordHandlerTime(double(m_clock.nsecsElapsed() - start) / 1000.0);
    }
    if (!m_pending && state() == QAbstractAnimation::Running)
        stop();
}

} // namespace vellumora::ui
