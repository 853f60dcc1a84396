/*
 * Drives TheaterMode against a fake window whose state a test can change directly, as if someone
 * had used the window itself. The host is declared before the clock and the TheaterMode that uses
 * both, so it is destroyed last. Answers come in through the event loop, which is why results are
 * awaited, while the poll moves on only when the test advances the clock.
 */
#include "fakes/fake_host_api.h"
#include "fakes/manual_scheduler.h"
#include "app/theater_mode.h"

#include <QRegularExpression>
#include <QTest>

using namespace vellumora::ui;
using vellumora::fakes::HostAnswer;

// The host's theater commands over a flag, with a switch for failures.
struct FakeWindow
{
    FakeWindow()
    {
        // The handlers hold this, so the window must stay where it was built. They read the flags
        // at call time, so a test may set them after construction.
        host.handlers["is_theater_mode"] = [this](const QJsonObject &) { return HostAnswer::success(fullScreen); };
        host.handlers["toggle_theater_mode"] = [this](const QJsonObject &) {
            // Failing returns before the flip, so a refused toggle leaves the window as it was.
            if (failing)
                return HostAnswer::failure("the window cannot go full screen");
            fullScreen = !fullScreen;
            return HostAnswer::success(fullScreen);
        };
    }
    vellumora::fakes::FakeHostApi host;
    bool fullScreen = false;
    bool failing = false;
};

class TestTheaterMode : public QObject
{
    Q_OBJECT
private slots:
    void twoTogglesEndWhereTheyStarted()
    {
        FakeWindow window;
        ManualScheduler clock;
        TheaterMode theater(window.host, clock);
        theater.toggleTheaterMode();
        QVERIFY(theater.isLoading());
        QTRY_VERIFY(theater.isTheaterMode() && !theater.isLoading());
        theater.toggleTheaterMode();
        QTRY_VERIFY(!theater.isTheaterMode() && !theater.isLoading());
        QVERIFY(!window.fullScreen);
    }

    void thePollCorrectsAChangeMadeElsewhere()
    {
        FakeWindow window;
        ManualScheduler clock;
        TheaterMode theater(window.host, clock);
        // Lets the query sent on construction be answered with false first; otherwise its answer
        // could already report the change and the poll would not be tested.
        QTest::qWait(20);
        window.fullScreen = true;
        clock.advance(499);
        // Gives a poll that came too early time to be answered, so the check below can catch it;
        // the poll is due at 499 + 1 = 500.
        QTest::qWait(20);
        QVERIFY(!theater.isTheaterMode());
        clock.advance(1);
        QTRY_VERIFY(theater.isTheaterMode());
    }

    void aFailedToggleKeepsTheFlagAndTheError()
    {
        FakeWindow window;
        window.fullScreen = true;
        ManualScheduler clock;
        TheaterMode theater(window.host, clock);
        QTRY_VERIFY(theater.isTheaterMode());
        window.failing = true;
        // Must stand before the toggle that logs the warning; the test also fails if no such
        // message comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[useTheaterMode\\] Error toggling theater mode:"));
        theater.toggleTheaterMode();
        QTRY_VERIFY(!theater.isLoading());
        QVERIFY(theater.isTheaterMode());
        QCOMPARE(theater.error(), QStringLiteral("the window cannot go full screen"));
    }

    // Leaving asks the window first: a flag not yet corrected by the poll never makes the
    // window full screen.
    void leavingEndsFullScreenOnly_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("changedElsewhere");
        QTest::addColumn<int>("toggles");
        QTest::newRow("full screen") << true << false << 1;
        QTest::newRow("normal window") << false << false << 0;
        QTest::newRow("left elsewhere, flag not yet polled") << true << true << 0;
        // The flag still says false here, so leaving by the flag alone would do nothing and keep
        // the window full screen; asking first leads to one toggle.
        QTest::newRow("entered elsewhere, flag not yet polled") << false << true << 1;
    }

    void leavingEndsFullScreenOnly()
    {
        QFETCH(bool, fullScreen);
        QFETCH(bool, changedElsewhere);
        QFETCH(int, toggles);
        FakeWindow window;
        window.fullScreen = fullScreen;
        ManualScheduler clock;
        TheaterMode theater(window.host, clock);
        QTRY_COMPARE(theater.isTheaterMode(), fullScreen);
        if (changedElsewhere)
            window.fullScreen = !window.fullScreen;
        window.host.calls.clear();
        theater.leaveTheaterMode();
        // Answers come in order: once this one is in, leaving has had its answer.
        bool answered = false;
        window.host.isTheaterMode([&answered](const Outcome<bool> &) { answered = true; });
        QTRY_VERIFY(answered);
        QTRY_VERIFY(!theater.isTheaterMode() && !theater.isLoading());
        QVERIFY(!window.fullScreen);
        QCOMPARE(window.host.calls.count(QStringLiteral("toggle_theater_mode")), toggles);
    }

    void aFailedQueryIsLoggedAndKept()
    {
        vellumora::fakes::FakeHostApi host;
        host.answers["is_theater_mode"] = HostAnswer::failure("no window");
        ManualScheduler clock;
        // Set up before construction, since the constructor sends the query that fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[useTheaterMode\\] Error checking theater mode:"));
        TheaterMode theater(host, clock);
        QTRY_COMPARE(theater.error(), QStringLiteral("no window"));
        QVERIFY(!theater.isTheaterMode());
    }
};

QTEST_GUILESS_MAIN(TestTheaterMode)
#include "test_theater_mode.moc"
