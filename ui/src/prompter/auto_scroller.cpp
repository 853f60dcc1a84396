/*
 * Scrolls in steps: each measures the time since the last, passes the new offset to the update
 * callback unclamped, and requests another frame unless that callback called stop().
 */
#include "prompter/auto_scroller.h"

#include "frames/frame_clock.h"

#include <algorithm>

namespace vellumora::ui {

double clampScrollOffset(double offset, double contentHeight, double viewportHeight)
{
    return std::clamp(offset, 0.0, std::max(0.0, contentHeight - viewportHeight));
}

AutoScroller::AutoScroller(FrameClock &clock, UpdateCallback update, OffsetSource offset, double speed)
      : m_clock(clock), m_update(std::move(update)), m_offset(std::move(offset)), m_speed(speed)
{
    m_clock.setFrameHandler([this] { step(); });
}

AutoScroller::~AutoScroller()
{
    // The handler captures this, so the pending frame and the handler must both go before the
    // object does.
    m_clock.cancelFrame();
    m_clock.setFrameHandler(nullptr);
}

bool AutoScroller::isRunning() const
{
    return m_clock.isFramePending();
}

void AutoScroller::start()
{
    if (m_clock.isFramePending())
        return;
    m_stopped = false;
    // Restarting the time here keeps a pause from counting as elapsed.
    m_lastMs = m_clock.nowMs();
    step();
}

void AutoScroller::stop()
{
    m_stopped = true;
    m_clock.cancelFrame();
}

void AutoScroller::step()
{
    const double now = m_clock.nowMs();
    const double elapsedSeconds = (now - m_lastMs) / 1000.0;
    m_lastMs = now;
    m_stopped = false;
    // At speed 50, a 20 ms frame adds 50 × 0.02 = 1.
    m_update(m_offset() + m_speed * elapsedSeconds);
    // The update may have paused playback (end of text): then no further frame.
    if (!m_stopped)
        m_clock.requestFrame();
}

} // namespace vellumora::ui
