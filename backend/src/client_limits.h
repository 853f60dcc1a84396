#pragma once

#include <QtGlobal>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vellumora::backend {

// How many certificates each client address may be issued in any hour: a stranger who has
// the API key of a desktop build still cannot fill the registry.
class EnrollmentQuota
{
public:
    explicit EnrollmentQuota(int perHour) : m_perHour(perHour) {}

    // Counts one enrollment at `now` (seconds since the epoch) and returns nothing, or the
    // seconds until the address may enroll again, counting nothing.
    std::optional<qint64> take(const std::string &address, qint64 now);

private:
    const int m_perHour;
    std::mutex m_mutex;
    std::map<std::string, std::deque<qint64>> m_issued;
};

// Seats for provider calls, which may wait up to the provider time limit on a worker: a share
// per client address, and in all fewer than the workers, so a provider that hangs never
// takes the workers that answer everything else.
class ProviderCallSeats
{
public:
    ProviderCallSeats(int total, int perAddress) : m_total(total), m_perAddress(perAddress) {}

    class Seat
    {
    public:
        Seat(ProviderCallSeats *seats, std::string address) : m_seats(seats), m_address(std::move(address)) {}
        Seat(Seat &&other) noexcept : m_seats(std::exchange(other.m_seats, nullptr)), m_address(std::move(other.m_address)) {}
        Seat(const Seat &) = delete;
        Seat &operator=(const Seat &) = delete;
        Seat &operator=(Seat &&) = delete;
        ~Seat();

    private:
        ProviderCallSeats *m_seats;
        std::string m_address;
    };

    // A seat held until it goes out of scope, or nothing while the address or the service is
    // at its share.
    std::optional<Seat> take(const std::string &address);

private:
    void give(const std::string &address);

    const int m_total;
    const int m_perAddress;
    std::mutex m_mutex;
    int m_taken = 0;
    std::map<std::string, int> m_byAddress;
};

} // namespace vellumora::backend
