#include "voice/follow_controller.h"

#include <algorithm>
#include <cmath>

namespace vellumora::voice {

void FollowController::setTarget(double offset, bool skip)
{
    if (!m_hasTarget || skip)
        m_paceFrom = offset;
    m_target = offset;
    m_hasTarget = true;
    if (skip) {
        m_skipping = true;
        m_skipStarted = false;
        m_pace = 0;
    }
}

double FollowController::step(double offset, double now)
{
    const double elapsed = m_lastTime < 0 ? 0 : std::clamp(now - m_lastTime, 0.0, 0.25);
    m_lastTime = now;
    if (m_manual || !m_hasTarget || elapsed <= 0) {
        if (m_manual || !m_hasTarget)
            m_speed = 0;
        return offset;
    }
    // Reading on moves the target forward word by word; its average speed is the pace. A skip
    // or a step back is no pace.
    const double moved = m_skipping ? 0 : std::max(0.0, m_target - m_paceFrom);
    m_paceFrom = m_target;
    m_pace = m_pace * std::max(0.0, 1 - elapsed / kPaceSeconds) + moved / kPaceSeconds;
    const double distance = m_target - offset;
    if (m_skipping && !m_skipStarted) {
        m_skipStarted = true;
        m_skipUntil = now + kSkipSeconds;
    }
    if (m_skipping && now >= m_skipUntil && std::abs(distance) < m_lineHeight)
        m_skipping = false;
    const double limit = (m_skipping ? kSkipLinesPerSecond : kReadingLinesPerSecond) * m_lineHeight;
    const double acceleration = (m_skipping ? kSkipLinesPerSecond2 : kReadingLinesPerSecond2) * m_lineHeight;
    // The speed that makes up the distance in time, slowed so that it can stop at the target.
    const double pace = distance > 0 ? m_pace : 0;
    double wanted = std::clamp(pace + distance / (m_skipping ? kSkipCatchUpSeconds : kCatchUpSeconds), -limit, limit);
    const double stoppingSpeed = std::sqrt(2 * acceleration * std::abs(distance));
    wanted = std::clamp(wanted, -stoppingSpeed, stoppingSpeed);
    const double change = std::clamp(wanted - m_speed, -acceleration * elapsed, acceleration * elapsed);
    m_speed += change;
    double next = offset + m_speed * elapsed;
    // Never past the spoken word: the band waits there, on it to the pixel.
    if (std::abs(m_target - next) < kArrivedPx || (distance >= 0 && next > m_target) || (distance < 0 && next < m_target)) {
        next = m_target;
        m_speed = 0;
    }
    return next;
}

void FollowController::takeOver()
{
    m_manual = true;
    m_speed = 0;
}

void FollowController::resume()
{
    m_manual = false;
    m_speed = 0;
    m_pace = 0;
    m_skipping = false;
    m_hasTarget = false;
    m_lastTime = -1;
}

} // namespace vellumora::voice
