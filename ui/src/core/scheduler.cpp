/*
 * Runs each callback once after a delay, keeping its QTimer in a map by id until it fires or is
 * cancelled, or the scheduler is destroyed.
 */
#include "core/scheduler.h"

#include <QTimer>

namespace vellumora::ui {

QtScheduler::QtScheduler(QObject *parent) : QObject(parent) {}

QtScheduler::~QtScheduler()
{
    qDeleteAll(m_timers);
}

Scheduler::TaskId QtScheduler::schedule(int delayMs, std::function<void()> task)
{
    const TaskId id = ++m_nextId;
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->setInterval(delayMs);
    connect(timer, &QTimer::timeout, this, [this, id, task = std::move(task)] {
        // The entry goes before the task runs, so cancelling the same id from inside the task
        // finds nothing.
        if (QTimer *done = m_timers.take(id))
            done->deleteLater();
        task();
    });
    m_timers.insert(id, timer);
    timer->start();
    return id;
}

void QtScheduler::cancel(TaskId id)
{
    if (QTimer *timer = m_timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

} // namespace vellumora::ui
