/*
 * Checks automatic scrolling, jumps, line steps and manual scrolling through the teleprompter
 * store, with time moved on by hand one frame at a time. Each test sets the viewport and content
 * heights first, because the furthest offset is the content height less the viewport height, and
 * then plays, steps or jumps. The clock shows whether a playback loop is alive, and the stored
 * scroll position shows which actions save: pauses, jumps and steps do, playback frames don't.
 */
#include "ui/store_fixture.h"

class TestAutoScroller : public QObject
{
    Q_OBJECT

    static void sized(Fixture &f, double content, double viewport = 600)
    {
        // With the default viewport of 600, content of 700 leaves 100 px to scroll, and content of
        // 500 leaves nothing.
        f.teleprompter->setViewportHeight(viewport);
        f.teleprompter->setContentHeight(content);
    }

private slots:
    void fractionalProgressAddsUpAtSlowSpeeds_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("expected");
        // Expected distance is speed times frames at 60 frames a second: 50 × 120 / 60 = 100.
        QTest::newRow("50 px/s, 120 frames") << 50.0 << 120 << 100.0;
        QTest::newRow("10 px/s, 60 frames") << 10.0 << 60 << 10.0;
        QTest::newRow("200 px/s, 30 frames") << 200.0 << 30 << 100.0;
    }

    void fractionalProgressAddsUpAtSlowSpeeds()
    {
        QFETCH(double, speed);
        QFETCH(int, frames);
        QFETCH(double, expected);
        Fixture f;
        // Far more content than the distances in the table, so that the end can't cut a run short.
        sized(f, 100000);
        f.prefs->setSpeedPxPerSec(speed);
        f.teleprompter->play();
        for (int i = 0; i < frames; ++i)
            QVERIFY(f.frames.frame());
        // At 10 px/s a frame covers about 0.17 px. Rounding each step to whole pixels would give 0
        // or 60 after 60 frames instead of 10, well outside this one pixel of slack.
        QVERIFY(qAbs(f.teleprompter->scrollOffset() - expected) <= 1.0);
        QVERIFY(f.teleprompter->isPlaying());
    }

    void playTwiceRunsOneLoopAndPauseStopsIt()
    {
        Fixture f;
        sized(f, 10000);
        f.teleprompter->play();
        f.teleprompter->play();
        // A second loop would have asked for a second frame here. Running the one pending frame
        // then asks for the next, which makes two.
        QCOMPARE(f.frames.requests(), 1);
        QVERIFY(f.frames.frame());
        QCOMPARE(f.frames.requests(), 2);
        f.teleprompter->pause();
        // frame() returns false when no frame is waiting, so pausing has also withdrawn the
        // request that was pending.
        QVERIFY(!f.frames.frame());
        QVERIFY(!f.teleprompter->isPlaying());
        QVERIFY(f.stored(QStringLiteral("vellumora:scrollPosition")).has_value());
    }

    void playbackFramesAreNotSaved()
    {
        Fixture f;
        sized(f, 10000);
        f.teleprompter->play();
        for (int i = 0; i < 30; ++i)
            f.frames.frame();
        // stored() flushes before it reads, so a save merely waiting to be written would show up
        // here too.
        QCOMPARE(f.stored(QStringLiteral("vellumora:scrollPosition")), std::nullopt);
        // Playing turns to paused, and that is what writes the position.
        f.teleprompter->toggle();
        const double paused = f.teleprompter->scrollOffset();
        QCOMPARE(JsonNode::parse(*f.stored(QStringLiteral("vellumora:scrollPosition")))->toNumber(), paused);
    }

    void automaticScrollingStaysPlayingAtTheEnd()
    {
        Fixture f;
        // The end lies at 700 - 600 = 100, which ordinary frames reach in small steps.
        sized(f, 700);
        f.teleprompter->play();
        for (int i = 0; i < 200; ++i)
            f.frames.frame();
        QCOMPARE(f.teleprompter->scrollOffset(), 100.0);
        QVERIFY(f.teleprompter->isPlaying());
        // The loop keeps asking for frames at the end, in contrast to the long step in the next
        // test.
        QVERIFY(f.frames.isFramePending());
    }

    void aLongStepOntoTheEndPausesAndStepsNoMore()
    {
        Fixture f;
        sized(f, 700);
        f.teleprompter->play();
        // An ordinary frame comes first, so that the long gap falls within a playback already
        // under way.
        f.frames.frame();
        // The window was hidden for three seconds: the next frame covers the whole gap.
        QVERIFY(f.frames.frame(3000));
        QCOMPARE(f.teleprompter->scrollOffset(), 100.0);
        QVERIFY(!f.teleprompter->isPlaying());
        // Moving off the end gives a leftover loop room to scroll; with no frame pending, the
        // offset has to stay at 0.
        f.teleprompter->toHome();
        for (int i = 0; i < 10; ++i)
            QVERIFY(!f.frames.frame());
        QCOMPARE(f.teleprompter->scrollOffset(), 0.0);
    }

    void jumpsToTheEnd_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<double>("content");
        QTest::addColumn<bool>("playingAfter");
        QTest::newRow("while playing") << true << 5000.0 << false;
        QTest::newRow("while paused") << false << 5000.0 << false;
        // With 500 px of content in a 600 px viewport there is no way to go, and the jump leaves
        // playback running. At 5000 px it ends playback.
        QTest::newRow("content fits") << true << 500.0 << true;
    }

    void jumpsToTheEnd()
    {
        QFETCH(bool, playing);
        QFETCH(double, content);
        QFETCH(bool, playingAfter);
        Fixture f;
        sized(f, content);
        if (playing)
            f.teleprompter->play();
        f.teleprompter->toEnd();
        QCOMPARE(f.teleprompter->isPlaying(), playingAfter);
        QCOMPARE(f.teleprompter->scrollOffset(), f.teleprompter->maxOffset());
        // The jump saves in every row, including the one that goes on playing.
        QCOMPARE(JsonNode::parse(*f.stored(QStringLiteral("vellumora:scrollPosition")))->toNumber(), f.teleprompter->maxOffset());
    }

    void lineStepsAreClampedAndSaved_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("lines");
        QTest::addColumn<double>("expected");
        QTest::newRow("back at the start") << 0.0 << -1.0 << 0.0;
        QTest::newRow("one forward") << 0.0 << 1.0 << 24.0;
        // A line is 24 px by default: 200 - 5 × 24 = 80. In the next row 380 + 120 = 500 is cut to
        // the maximum, 1000 - 600 = 400.
        QTest::newRow("five back") << 200.0 << -5.0 << 80.0;
        QTest::newRow("five near the end") << 380.0 << 5.0 << 400.0;
    }

    void lineStepsAreClampedAndSaved()
    {
        QFETCH(double, start);
        QFETCH(double, lines);
        QFETCH(double, expected);
        Fixture f;
        sized(f, 1000);
        f.teleprompter->updateScrollOffset(start);
        f.teleprompter->stepLines(lines);
        QCOMPARE(f.teleprompter->scrollOffset(), expected);
        QCOMPARE(JsonNode::parse(*f.stored(QStringLiteral("vellumora:scrollPosition")))->toNumber(), expected);
    }

    void aFontChangeStepsByTheNewLineHeight()
    {
        Fixture f;
        sized(f, 5000);
        // A factor of 1.5 on a 40 px font makes a line of 60 px, in place of the default 24.
        f.teleprompter->measureLineHeight(QStringLiteral("1.5"), 40);
        f.teleprompter->stepLines(1);
        QCOMPARE(f.teleprompter->scrollOffset(), 60.0);
    }

    void aSpeedChangeAppliesOnTheNextFrameWithoutAJump()
    {
        Fixture f;
        sized(f, 100000);
        f.teleprompter->play();
        f.frames.frame(100);
        // Measured from here, the next 100 ms at 200 px/s must add exactly 20 px. Applying the new
        // speed to time already played would add more.
        const double before = f.teleprompter->scrollOffset();
        f.teleprompter->updateSpeed(200);
        f.frames.frame(100);
        QCOMPARE(f.teleprompter->scrollOffset() - before, 20.0);
    }

    void manualScrollIsTakenOverOnlyWhilePaused()
    {
        Fixture f;
        sized(f, 2000);
        // Paused, the offset is taken over but clamped to 2000 - 600 = 1400, and the clamped value
        // is what gets saved.
        f.teleprompter->syncScrollFromDOM(5000);
        QCOMPARE(f.teleprompter->scrollOffset(), 1400.0);
        QCOMPARE(JsonNode::parse(*f.stored(QStringLiteral("vellumora:scrollPosition")))->toNumber(), 1400.0);
        f.teleprompter->updateScrollOffset(100);
        f.teleprompter->play();
        // While playing, the 900 is ignored: the offset stays near the 100 set above.
        f.teleprompter->syncScrollFromDOM(900);
        QVERIFY(f.teleprompter->scrollOffset() < 101);
    }
};

// Runs the tests on a core application without a GUI. The moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAutoScroller)
#include "test_auto_scroller.moc"
