/*
 * Runs posted tasks on a Boost.Asio thread pool hidden behind Impl, with an atomic flag that makes
 * post() drop tasks once stop() has begun.
 */
#include "bridge/async_runtime.h"

#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>

namespace vellumora::host {

struct AsyncRuntime::Impl
{
    explicit Impl(unsigned threads) : pool(threads) {}
    boost::asio::thread_pool pool;
    std::atomic_bool stopped{false};
};

AsyncRuntime::AsyncRuntime(unsigned threadCount) : m_impl(std::make_unique<Impl>(threadCount ? threadCount : 1)) {}

AsyncRuntime::~AsyncRuntime()
{
    stop();
}

void AsyncRuntime::post(std::function<void()> task)
{
    if (m_impl->stopped.load())
        return;
    boost::asio::post(m_impl->pool, std::move(task));
}

void AsyncRuntime::stop()
{
    // Only the first caller stops and joins the pool, so the destructor returns at once after
    // stop().
    if (m_impl->stopped.exchange(true))
        return;
    m_impl->pool.stop();
    m_impl->pool.join();
}

} // namespace vellumora::host
