#pragma once

#include <algorithm>
#include <chrono>

namespace vellumora::ui {

// A token bucket: a steady rate with a burst above it. Not locked: the owner serialises calls.
class RateLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double perSecond, double burst) : m_perSecond(perSecond), m_burst(burst), m_allowance(burst) {}

    bool allow(Clock::time_point now = Clock::now())
    {
        const double seconds = std::max(0.0, std::chrono::duration<double>(now - m_last).count());
        m_last = now;
        m_allowance = std::min(m_burst, m_allowance + seconds * m_perSecond);
        if (m_allowance < 1)
            return false;
        m_allowance -= 1;
        return true;
    }

private:
    double m_perSecond;
    double m_burst;
    double m_allowance;
    Clock::time_point m_last = Clock::now();
};

} // namespace vellumora::ui
