#pragma once

#include "core/scheduler.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace vellumora::ui {

// When the teleprompter frame measures its script. A new size is measured at once, then at
// most once per 100 ms, the last of a burst when its 100 ms are over. A new style is
// measured on the next turn of the event loop, once however many requests came together; a
// new script then too, and again 100 ms after the last one, when its layout has settled.
class MeasureThrottle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int kIntervalMs = 100;
    // Milliseconds on the scale the scheduler's delays run on.
    using Clock = std::function<qint64()>;

    explicit MeasureThrottle(QObject *parent = nullptr);
    MeasureThrottle(Scheduler &scheduler, Clock clock, QObject *parent = nullptr);
    ~MeasureThrottle() override;

    Q_INVOKABLE void sizeChanged();
    Q_INVOKABLE void scriptChanged();
    Q_INVOKABLE void soon();

signals:
    void measure();

private:
    void measureSize();

    std::unique_ptr<Scheduler> m_ownScheduler;
    Scheduler &m_scheduler;
    Clock m_clock;
    std::optional<qint64> m_lastSizeMeasurement;
    Scheduler::TaskId m_sizeTask = 0;
    Scheduler::TaskId m_soonTask = 0;
    Scheduler::TaskId m_settledTask = 0;
};

} // namespace vellumora::ui
