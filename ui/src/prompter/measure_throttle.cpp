/*
 * Gathers bursts of requests into few measure() signals through three tasks on a scheduler. A task
 * id of 0 means none is pending. Each task clears its id before the signal goes out, so a handler
 * may ask for another measurement.
 */
#include "prompter/measure_throttle.h"

#include <QDateTime>

#include <algorithm>

namespace vellumora::ui {

MeasureThrottle::MeasureThrottle(QObject *parent)
      : QObject(parent), m_ownScheduler(std::make_unique<QtScheduler>()), m_scheduler(*m_ownScheduler),
        m_clock(&QDateTime::currentMSecsSinceEpoch)
{}

MeasureThrottle::MeasureThrottle(Scheduler &scheduler, Clock clock, QObject *parent)
      : QObject(parent), m_scheduler(scheduler), m_clock(std::move(clock))
{}

MeasureThrottle::~MeasureThrottle()
{
    // The tasks capture this, so none may run after destruction.
    for (const Scheduler::TaskId task : {m_sizeTask, m_soonTask, m_settledTask})
        if (task)
            m_scheduler.cancel(task);
}

void MeasureThrottle::sizeChanged()
{
    if (m_sizeTask)
        return;
    const qint64 now = m_clock();
    const qint64 since = m_lastSizeMeasurement ? now - *m_lastSizeMeasurement : kIntervalMs;
    if (since >= kIntervalMs) {
        measureSize();
        return;
    }
    // Measured at 1000 and changed at 1030, the size is measured again after 70 ms; changes in
    // between return early above.
    m_sizeTask = m_scheduler.schedule(int(std::max<qint64>(1, kIntervalMs - since)), [this] {
        m_sizeTask = 0;
        measureSize();
    });
}

void MeasureThrottle::measureSize()
{
    m_lastSizeMeasurement = m_clock();
    emit measure();
}

void MeasureThrottle::scriptChanged()
{
    soon();
    // Each new script restarts the wait.
    if (m_settledTask)
        m_scheduler.cancel(m_settledTask);
    m_settledTask = m_scheduler.schedule(kIntervalMs, [this] {
        m_settledTask = 0;
        emit measure();
    });
}

void MeasureThrottle::soon()
{
    if (m_soonTask)
        return;
    m_soonTask = m_scheduler.schedule(0, [this] {
        m_soonTask = 0;
        emit measure();
    });
}

} // namespace vellumora::ui
