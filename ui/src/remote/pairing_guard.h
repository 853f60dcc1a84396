#pragma once

#include <QString>

#include <chrono>

namespace vellumora::ui {

// The six-digit code a phone enters once to pair, and the lockout that keeps it from being
// guessed: after a few wrong codes pairing is refused for a while, each lockout twice as long
// as the one before, and a new code is drawn.
class PairingGuard
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kCodeDigits = 6;
    static constexpr int kAttemptsBeforeLockout = 5;
    static constexpr std::chrono::seconds kFirstLockout{30};
    static constexpr std::chrono::seconds kLongestLockout{15 * 60};

    enum class Verdict { Accepted, Wrong, Locked };
    struct Outcome
    {
        Verdict verdict;
        std::chrono::seconds retryAfter{0}; // while locked
    };

    PairingGuard();

    QString code() const { return m_code; }
    // A successful pairing draws a new code, so that the one seen on screen pairs one phone.
    Outcome attempt(const QString &code, Clock::time_point now = Clock::now());
    bool isLocked(Clock::time_point now = Clock::now()) const { return now < m_lockedUntil; }
    void renewCode();

private:
    QString m_code;
    int m_failures = 0;
    int m_lockouts = 0;
    Clock::time_point m_lockedUntil{};
};

} // namespace vellumora::ui
