#include "fakes/manual_scheduler.h"
#include "bridge/async_runtime.h"
#include "bridge/command_bridge.h"
#include "app/theater_mode.h"

#include <QTest>

using namespace vellumora::ui;
using vellumora::host::CommandBridge;
using vellumora::host::CommandOutcome;
using vellumora::host::CommandThread;

// The host's theater commands faked on a real bridge: a flag, and a switch for failures.
struct FakeWindow
{
    FakeWindow()
    {
        bridge.registerCommand("is_theater_mode", {}, CommandThread::Main,
                               [this](const QJsonObject &) { return CommandOutcome::success(fullScreen); });
        bridge.registerCommand("toggle_theater_mode", {}, CommandThread::Main, [this](const QJsonObject &) {
            if (failing)
                return CommandOutcome::failure("the window cannot go full screen");
            fullScreen = !fullScreen;
            return CommandOutcome::success(fullScreen);
        });
    }
    CommandBridge bridge{std::make_unique<vellumora::host::AsyncRuntime>(1)};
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
        TheaterMode theater(window.bridge, clock);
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
        TheaterMode theater(window.bridge, clock);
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
        TheaterMode theater(window.bridge, clock);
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
        CommandBridge bridge(std::make_unique<vellumora::host::AsyncRuntime>(1));
        ManualScheduler clock;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[useTheaterMode\\] Error checking theater mode:"));
        TheaterMode theater(bridge, clock);
        QTRY_VERIFY(!theater.error().isEmpty());
        QVERIFY(!theater.isTheaterMode());
    }
};

QTEST_GUILESS_MAIN(TestTheaterMode)
#include "test_theater_mode.moc"
