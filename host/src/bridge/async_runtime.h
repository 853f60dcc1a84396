#pragma once

#include <functional>
#include <memory>

namespace vellumora::host {

// The host's task runtime: a small pool of worker threads for asynchronous commands and,
// later, the callback server. Tasks queued after stop() are dropped.
class AsyncRuntime
{
public:
    explicit AsyncRuntime(unsigned threadCount = 2);
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime &) = delete;
    AsyncRuntime &operator=(const AsyncRuntime &) = delete;

    void post(std::function<void()> task);
    // Lets running tasks finish, drops queued ones and joins the workers.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vellumora::host
