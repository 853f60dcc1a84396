/*
 * Counts by client address, under one mutex per object: enrollments inside a sliding hour, and
 * provider calls in progress. Each take either counts the request at once or refuses without
 * counting it, and a Seat gives its count back when destroyed.
 */
#include "client_limits.h"

namespace vellumora::backend {

std::optional<qint64> EnrollmentQuota::take(const std::string &address, qint64 now)
{
    constexpr qint64 kHour = 3600;
    const std::lock_guard lock(m_mutex);
    std::deque<qint64> &issued = m_issued[address];
    // Times exactly an hour old go too, so a wait returned below is at least 1 second.
    while (!issued.empty() && issued.front() <= now - kHour)
        issued.pop_front();
    if (issued.size() >= std::size_t(m_perHour))
        return issued.front() + kHour - now;
    issued.push_back(now);
    // Only the addresses that enrolled within the hour are kept.
    for (auto entry = m_issued.begin(); entry != m_issued.end();) {
        if (entry->second.empty() || entry->second.back() <= now - kHour)
            entry = m_issued.erase(entry);
        else
            ++entry;
    }
    return std::nullopt;
}

ProviderCallSeats::Seat::~Seat()
{
    // A moved-from seat holds null here, so one count is never given back twice.
    if (m_seats)
        m_seats->give(m_address);
}

std::optional<ProviderCallSeats::Seat> ProviderCallSeats::take(const std::string &address)
{
    const std::lock_guard lock(m_mutex);
    int &mine = m_byAddress[address];
    if (m_taken >= m_total || mine >= m_perAddress) {
        // The lookup above created a zero entry; a refusal must not leave it in the map.
        if (mine == 0)
            m_byAddress.erase(address);
        return std::nullopt;
    }
    ++mine;
    ++m_taken;
    return std::optional<Seat>(std::in_place, this, address);
}

void ProviderCallSeats::give(const std::string &address)
{
    const std::lock_guard lock(m_mutex);
    --m_taken;
    const auto found = m_byAddress.find(address);
    if (found != m_byAddress.end() && --found->second == 0)
        m_byAddress.erase(found);
}

} // namespace vellumora::backend
