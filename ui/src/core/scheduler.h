#pragma once

#include <QHash>
#include <QObject>

#include <functional>

class QTimer;

namespace vellumora::ui {

// One-shot timers behind an interface so tests can drive time by hand.
class Scheduler
{
public:
    using TaskId = quint64;
    virtual ~Scheduler() = default;
    virtual TaskId schedule(int delayMs, std::function<void()> task) = 0;
    virtual void cancel(TaskId id) = 0;
};

class QtScheduler final : public QObject, public Scheduler
{
public:
    explicit QtScheduler(QObject *parent = nullptr);
    ~QtScheduler() override;
    TaskId schedule(int delayMs, std::function<void()> task) override;
    void cancel(TaskId id) override;

private:
    QHash<TaskId, QTimer *> m_timers;
    TaskId m_nextId = 0;
};

} // namespace vellumora::ui
