/*
 * Checks pairing codes in attempt(), which also counts failures, sets the lockouts and draws the
 * next code.
 */
#include "remote/pairing_guard.h"

#include "remote/remote_secrets.h"

#include <algorithm>

namespace vellumora::ui {

PairingGuard::PairingGuard()
{
    renewCode();
}

void PairingGuard::renewCode()
{
    m_code = randomDigits(kCodeDigits);
}

PairingGuard::Outcome PairingGuard::attempt(const QString &code, Clock::time_point now)
{
    // While locked, even the right code is refused and nothing is counted.
    if (isLocked(now))
        return {Verdict::Locked, std::chrono::ceil<std::chrono::seconds>(m_lockedUntil - now)};
    if (sameSecret(code.toStdString(), m_code.toStdString())) {
        m_failures = 0;
        m_lockouts = 0;
        renewCode();
        return {Verdict::Accepted};
    }
    if (++m_failures < kAttemptsBeforeLockout)
        return {Verdict::Wrong};
    m_failures = 0;
    // Successive lockouts last 30, 60, 120, 240 and 480 s, then 960 is held to 900. The cap of 10
    // keeps the shift from overflowing.
    const auto lockout = std::min<std::chrono::seconds>(kLongestLockout, kFirstLockout * (1 << std::min(m_lockouts, 10)));
    ++m_lockouts;
    m_lockedUntil = now + lockout;
    renewCode();
    return {Verdict::Locked, lockout};
}

} // namespace vellumora::ui
