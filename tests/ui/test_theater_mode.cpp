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
        host.handlers["is_theater_mode"] = [this](const QJsonObject &) { return HostAnswer::success(fullScreen); };
        host.handlers["toggle_theater_mode"] = [this](const QJsonObject &) {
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
        QTest::qWait(20);
        window.fullScreen = true;
        clock.advance(499);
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
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[useTheaterMode\\] Error toggling theater mode:"));
        theater.toggleTheaterMode();
        QTRY_VERIFY(!theater.isLoading());
        QVERIFY(theater.isTheaterMode());
        QCOMPARE(theater.error(), QStringLiteral("the window cannot go full screen"));
    }

    void aFailedQueryIsLoggedAndKept()
    {
        vellumora::fakes::FakeHostApi host;
        host.answers["is_theater_mode"] = HostAnswer::failure("no window");
        ManualScheduler clock;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[useTheaterMode\\] Error checking theater mode:"));
        TheaterMode theater(host, clock);
        QTRY_COMPARE(theater.error(), QStringLiteral("no window"));
        QVERIFY(!theater.isTheaterMode());
    }
};

QTEST_GUILESS_MAIN(TestTheaterMode)
#include "test_theater_mode.moc"
