/*
 * Keeps tasks in a map by ascending id, each with its due time, and lets advance() run them one by
 * one.
 */
#pragma once

#include "core/scheduler.h"

#include <map>

// Time moves only when a test says so; tasks due at the same moment run in order of
// scheduling.
class ManualScheduler final : public vellumora::ui::Scheduler
{
public:
    TaskId schedule(int delayMs, std::function<void()> task) override
    {
        const TaskId id = ++m_nextId;
        m_tasks.emplace(id, Task{m_now + delayMs, std::move(task)});
        return id;
    }

    void cancel(TaskId id) override { m_tasks.erase(id); }

    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (;;) {
            auto next = m_tasks.end();
            for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
                // The strict comparison keeps the lowest id among equal due times.
                if (it->second.due <= target && (next == m_tasks.end() || it->second.due < next->second.due))
                    next = it;
            }
            if (next == m_tasks.end())
                break;
            // The clock stands at the task's due time while it runs, and the search then starts
            // afresh: under advance(100) from 0, a task that reschedules itself every 30 ms runs
            // at 30, 60 and 90.
            m_now = next->second.due;
            auto task = std::move(next->second.run);
            m_tasks.erase(next);
            task();
        }
        m_now = target;
    }

    qint64 now() const { return m_now; }
    std::size_t pending() const { return m_tasks.size(); }

private:
    struct Task
    {
        qint64 due;
        std::function<void()> run;
    };
    std::map<TaskId, Task> m_tasks;
    TaskId m_nextId = 0;
    qint64 m_now = 0;
};
