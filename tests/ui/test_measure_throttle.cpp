/*
 * Checks the moments at which MeasureThrottle emits its measure signal. A size is measured at once
 * and then at most once per 100 ms, other requests wait for the next turn of the event loop, and a
 * script asks for a second measurement 100 ms later. ManualScheduler supplies both the timers and
 * the clock, so times are exact and no test but the last waits for real.
 */
#include "fakes/manual_scheduler.h"
#include "prompter/measure_throttle.h"

#include <QSignalSpy>
#include <QTest>

using namespace vellumora::ui;

class TestMeasureThrottle : public QObject
{
    Q_OBJECT
private slots:
    // Requests at given times ("<ms> size|script|style"), and the times the frame measures.
    void requestsAreThrottledAndCoalesced_data()
    {
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QList<qint64>>("measuredAt");
        QTest::newRow("a new size: at once") << QStringList{"0 size"} << QList<qint64>{0};
        // The sizes at 10, 50 and 99 fall into the 100 ms opened at 0 and share one measurement at
        // its end, so the final size is never lost.
        QTest::newRow("a burst of sizes: the first at once, the last when 100 ms are over")
            << QStringList{"0 size", "10 size", "50 size", "99 size"} << QList<qint64>{0, 100};
        QTest::newRow("sizes 100 ms apart: each at once") << QStringList{"0 size", "100 size", "250 size"} << QList<qint64>{0, 100, 250};
        // The last size, at 260, waits for the window opened at 200 and is measured at 300.
        QTest::newRow("a steady stream of sizes: one per 100 ms")
            << QStringList{"0 size",   "20 size",  "40 size",  "60 size",  "80 size",  "100 size", "120 size",
                           "140 size", "160 size", "180 size", "200 size", "220 size", "240 size", "260 size"}
            << QList<qint64>{0, 100, 200, 300};
        QTest::newRow("styles in one turn: one measurement") << QStringList{"0 style", "0 style", "0 style"} << QList<qint64>{0};
        QTest::newRow("styles in two turns: one each") << QStringList{"0 style", "5 style"} << QList<qint64>{0, 5};
        QTest::newRow("a new script: soon, and when its layout has settled") << QStringList{"0 script"} << QList<qint64>{0, 100};
        QTest::newRow("a script and a style in one turn share the first measurement")
            << QStringList{"0 style", "0 script", "0 style"} << QList<qint64>{0, 100};
        // Each script restarts the wait for the settled layout: the ones due at 100 and 160 are
        // dropped and only 120 + 100 = 220 remains.
        QTest::newRow("scripts in a row: the settled one after the last")
            << QStringList{"0 script", "60 script", "120 script"} << QList<qint64>{0, 60, 120, 220};
        // The script measures at 30 and again at 130. The size at 50 still waits until 100,
        // counted from the size at 0 and not from the script's measurement at 30.
        QTest::newRow("other measurements leave the size's 100 ms alone")
            << QStringList{"0 size", "30 script", "50 size"} << QList<qint64>{0, 30, 100, 130};
    }

    void requestsAreThrottledAndCoalesced()
    {
        QFETCH(QStringList, requests);
        QFETCH(QList<qint64>, measuredAt);
        ManualScheduler scheduler;
        // The clock has to be the scheduler's own; with another one the 100 ms windows and the
        // timers would drift apart.
        MeasureThrottle throttle(scheduler, [&scheduler] { return scheduler.now(); });
        QList<qint64> measured;
        connect(&throttle, &MeasureThrottle::measure, this, [&] { measured << scheduler.now(); });
        for (const QString &request : requests) {
            const qint64 at = request.section(QLatin1Char(' '), 0, 0).toLongLong();
            const QString kind = request.section(QLatin1Char(' '), 1);
            // Requests at one moment come in one turn of the event loop; what falls due by a
            // later moment runs before it.
            if (at > scheduler.now())
                scheduler.advance(at - scheduler.now());
            if (kind == QLatin1String("size"))
                throttle.sizeChanged();
            else if (kind == QLatin1String("script"))
                throttle.scriptChanged();
            else
                throttle.soon();
        }
        // Lets whatever is still waiting fall due; the longest wait in the rows is 100 ms.
        scheduler.advance(1000);
        QCOMPARE(measured, measuredAt);
        // Nothing may remain scheduled, so the throttle does not keep a timer running while idle.
        QCOMPARE(scheduler.pending(), std::size_t(0));
    }

    // A deferred request is never measured on the spot: the frame may still be changing.
    void onlyASizeIsMeasuredOnTheSpot()
    {
        ManualScheduler scheduler;
        MeasureThrottle throttle(scheduler, [&scheduler] { return scheduler.now(); });
        QSignalSpy measured(&throttle, &MeasureThrottle::measure);
        throttle.soon();
        throttle.scriptChanged();
        // Time is never advanced in this test, so whatever is counted was emitted inside the call
        // itself.
        QCOMPARE(measured.count(), 0);
        throttle.sizeChanged();
        QCOMPARE(measured.count(), 1);
    }

    void aThrottleGoneLeavesNothingScheduled()
    {
        ManualScheduler scheduler;
        {
            MeasureThrottle throttle(scheduler, [&scheduler] { return scheduler.now(); });
            throttle.sizeChanged();
            throttle.sizeChanged();
            throttle.scriptChanged();
            // The first size is measured at once and schedules nothing. The second waits for its
            // window, and the script adds its early and its settled measurement, which makes
            // three.
            QCOMPARE(scheduler.pending(), std::size_t(3));
        }
        // The destructor has to cancel them, or a callback would later run on an object that is
        // gone.
        QCOMPARE(scheduler.pending(), std::size_t(0));
    }

    // As QML creates it: the event loop's timers and the wall clock.
    void theDefaultRunsOnTheEventLoop()
    {
        MeasureThrottle throttle;
        QSignalSpy measured(&throttle, &MeasureThrottle::measure);
        throttle.scriptChanged();
        // Spins the event loop until both of the script's measurements have come, or fails when
        // the macro's timeout runs out.
        QTRY_COMPARE(measured.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestMeasureThrottle)
#include "test_measure_throttle.moc"
