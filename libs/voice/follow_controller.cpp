#include "voice/follow_controller.h"

#include <algorithm>
#include <cmath>

namespace vellumora::voice {

void FollowController::setTarget(double offset, bool skip)
{
    m_target = offset;
    m_hasTarget = true;
    if (skip) {
        m_skipping = true;
        m_skipStarted = false;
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
    double wanted = std::clamp(distance / (m_skipping ? kSkipCatchUpSeconds : kCatchUpSeconds), -limit, limit);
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
    m_skipping = false;
    m_hasTarget = false;
    m_lastTime = -1;
}

} // namespace vellumora::voice
