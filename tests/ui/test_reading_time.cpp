// Elapsed reading time, time left at the current speed, and the share read.
#include "prompter/reading_time.h"

#include <QSignalSpy>
#include <QTest>

using vellumora::ui::ReadingTime;

namespace {
// Pairs a ReadingTime with a clock the test moves by hand, so minutes of reading pass without any
// waiting.
struct Rig
{
    qint64 now = 1000;
    // The lambda reads now through this, so a Rig has to stay where it was built.
    ReadingTime time{[this] { return now; }};

    // The clock moves before the tick, so the tick already sees the new time.
    void advance(qint64 ms)
    {
        now += ms;
        time.tick();
    }
};
} // namespace

class TestReadingTime : public QObject
{
    Q_OBJECT
private slots:
    void timeLeftIsTheRemainingDistanceOverTheSpeed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("maxOffset");
        QTest::addColumn<QString>("left");
        QTest::addColumn<double>("progress");

        QTest::newRow("one minute") << 50.0 << 0.0 << 3000.0 << "1:00" << 0.0;
        // 3001 / 50 is 60.02 s, which counts as 61.
        QTest::newRow("a part second rounds up") << 50.0 << 0.0 << 3001.0 << "1:01" << 0.0;
        QTest::newRow("halfway") << 100.0 << 2500.0 << 5000.0 << "0:25" << 0.5;
        QTest::newRow("at the end") << 50.0 << 3000.0 << 3000.0 << "0:00" << 1.0;
        // The distance left is -100 here; it has to read as 0:00 and the share has to stay at 1.
        QTest::newRow("past the end") << 50.0 << 3100.0 << 3000.0 << "0:00" << 1.0;
        // 36610 / 10 is 3661 s: one hour, one minute and one second.
        QTest::newRow("over an hour") << 10.0 << 0.0 << 36610.0 << "1:01:01" << 0.0;
        // With maxOffset 0 the share would be 0 / 0, so a plain 0 is expected.
        QTest::newRow("nothing to scroll") << 50.0 << 0.0 << 0.0 << "0:00" << 0.0;
        // Without speed there is no finite time to show.
        QTest::newRow("no speed") << 0.0 << 0.0 << 3000.0 << "--:--" << 0.0;
    }

    void timeLeftIsTheRemainingDistanceOverTheSpeed()
    {
        QFETCH(double, speed);
        QFETCH(double, offset);
        QFETCH(double, maxOffset);
        QFETCH(QString, left);
        QFETCH(double, progress);
        Rig rig;
        rig.time.setMaxOffset(maxOffset);
        rig.time.setSpeed(speed);
        rig.time.setOffset(offset);
        QCOMPARE(rig.time.leftText(), left);
        QCOMPARE(rig.time.progress(), progress);
    }

    void theEstimateFollowsASpeedChangeAtOnce()
    {
        Rig rig;
        rig.time.setMaxOffset(6000);
        rig.time.setSpeed(50);
        QCOMPARE(rig.time.secondsLeft(), 120);
        // Made after the first setSpeed, so it counts only the change to 100.
        QSignalSpy changed(&rig.time, &ReadingTime::inputsChanged);
        rig.time.setSpeed(100);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rig.time.secondsLeft(), 60);
    }

    void elapsedTimeRunsOnlyWhilePlaying()
    {
        Rig rig;
        rig.time.setMaxOffset(10000);
        rig.time.setSpeed(50);
        rig.advance(5000); // paused: nothing counts
        QCOMPARE(rig.time.elapsedSeconds(), 0);

        rig.time.setPlaying(true);
        rig.advance(1500);
        // Whole seconds, rounded down: 1500 ms shows as 0:01.
        QCOMPARE(rig.time.elapsedText(), QStringLiteral("0:01"));
        rig.time.setOffset(75);
        rig.now += 700; // the pause counts what ran since the last tick
        // No tick has come since the 700 ms passed, so setPlaying has to add them: 1500 + 700 =
        // 2200 ms, or 2 s.
        rig.time.setPlaying(false);
        QCOMPARE(rig.time.elapsedSeconds(), 2);
        rig.advance(60000);
        QCOMPARE(rig.time.elapsedSeconds(), 2);

        rig.time.setPlaying(true);
        // Counting goes on from 2200 ms without the paused minute: 64200 ms is 1:04.
        rig.advance(62000);
        QCOMPARE(rig.time.elapsedText(), QStringLiteral("1:04"));
    }

    // Another script starts it again too: see the pace's test, which has the stores.
    void elapsedTimeStartsAgainBackAtTheTop()
    {
        Rig rig;
        rig.time.setMaxOffset(10000);
        rig.time.setPlaying(true);
        rig.advance(3000);
        rig.time.setOffset(150);
        rig.time.setPlaying(false);
        QCOMPARE(rig.time.elapsedSeconds(), 3);

        QSignalSpy changed(&rig.time, &ReadingTime::elapsedChanged);
        // Playback is paused on this return to the top; in the next test it is running and the
        // time stays.
        rig.time.setOffset(0);
        QCOMPARE(rig.time.elapsedSeconds(), 0);
        QCOMPARE(changed.count(), 1);
    }

    void reachingTheTopWhilePlayingKeepsTheTime()
    {
        Rig rig;
        rig.time.setMaxOffset(10000);
        rig.time.setOffset(100);
        rig.time.setPlaying(true);
        rig.advance(4000);
        rig.time.setOffset(0); // scrolled back up by hand while reading
        QCOMPARE(rig.time.elapsedSeconds(), 4);
    }
};

QTEST_GUILESS_MAIN(TestReadingTime)
#include "test_reading_time.moc"
