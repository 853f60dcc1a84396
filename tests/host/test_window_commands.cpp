// Runs in a real window under a virtual X display.
#include "bridge/async_runtime.h"
#include "bridge/command_bridge.h"
#include "shell/window_commands.h"
#include "shell/window_lifecycle.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <optional>

using namespace vellumora::host;

namespace {
// Passed by closeWindowEndsTheProcessWithStatusZero to a second run of this program; main looks
// for it to choose the child's path.
constexpr auto kCloseChildFlag = "--close-window-child";

// Turns the bridge's callback into a return value by spinning the event loop until the answer is
// in. After 5 seconds without one it returns a failure that names the command, so a test reports
// an error text instead of hanging.
CommandOutcome call(CommandBridge &bridge, const QString &name)
{
    std::optional<CommandOutcome> outcome;
    bridge.invoke(name, {}, [&outcome](const CommandOutcome &result) { outcome = result; });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 5000))
        return CommandOutcome::failure(QStringLiteral("no answer from ") + name);
    return *outcome;
}

// The window is declared before the bridge, so it outlives the bridge whose commands ask for it.
// The getter captures this, so the fixture must not be moved.
struct MainWindowFixture
{
    MainWindowFixture()
    {
        // The child's output is expected to name this window, as in "Close requested for window:
        // main".
        window.setObjectName(QStringLiteral("main"));
        window.resize(640, 480);
        window.show();
        registerWindowCommands(bridge, [this]() -> QWindow * { return &window; });
    }
    QRasterWindow window;
    CommandBridge bridge{std::make_unique<AsyncRuntime>(1)};
};

// The child of closeWindowEndsTheProcessWithStatusZero: closes its window through the
// bridge; falling through to the end would mean the close did not end the process.
int runCloseChild(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    MainWindowFixture fixture;
    WindowLifecycle lifecycle(fixture.window, WindowLifecycle::exitImmediately);
    // The exit codes tell the parent what went wrong: 3 means the window never appeared, 4 that
    // the process was still alive after the timer, and 0 is the expected end.
    if (!QTest::qWaitForWindowExposed(&fixture.window))
        return 3;
    // An answer should not get out, since the process ends during the command. If one does, the
    // printed word "answered" makes the parent fail.
    fixture.bridge.invoke(QStringLiteral("close_window"), {},
                          [](const CommandOutcome &outcome) { std::printf("answered: %s\n", qPrintable(outcome.error())); });
    // Ends a child that survived the close after 3 seconds, well within the 15 seconds the parent
    // waits, so the parent reads an exit code instead of timing out.
    QTimer::singleShot(3000, &app, [] { QCoreApplication::exit(4); });
    const int status = app.exec();
    std::printf("still running after close_window\n");
    return status;
}
} // namespace

class TestWindowCommands : public QObject
{
    Q_OBJECT
private slots:
    void theaterModeTogglesAndRestoresTheWindow()
    {
        MainWindowFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        const QSize before = fixture.window.size();

        const CommandOutcome entered = call(fixture.bridge, QStringLiteral("toggle_theater_mode"));
        QVERIFY2(entered.ok(), qPrintable(entered.error()));
        // The command answers with the state it is switching to. The window system applies the
        // change later, so the window itself is checked with a retry.
        QCOMPARE(entered.value(), QJsonValue(true));
        QTRY_VERIFY(fixture.window.windowStates().testFlag(Qt::WindowFullScreen));
        QCOMPARE(call(fixture.bridge, QStringLiteral("is_theater_mode")).value(), QJsonValue(true));

        const CommandOutcome left = call(fixture.bridge, QStringLiteral("toggle_theater_mode"));
        QCOMPARE(left.value(), QJsonValue(false));
        QTRY_VERIFY(!fixture.window.windowStates().testFlag(Qt::WindowFullScreen));
        QCOMPARE(call(fixture.bridge, QStringLiteral("is_theater_mode")).value(), QJsonValue(false));
        // Leaving full screen must also bring back the former size, which again may take a few
        // events to arrive.
        QTRY_COMPARE(fixture.window.size(), before);
    }

    void maximizeTogglesAndAnswersNull()
    {
        MainWindowFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));

        const CommandOutcome maximized = call(fixture.bridge, QStringLiteral("maximize_window"));
        QVERIFY2(maximized.ok(), qPrintable(maximized.error()));
        QVERIFY(maximized.value().isNull());
        QTRY_VERIFY(fixture.window.windowStates().testFlag(Qt::WindowMaximized));

        // The same command restores the window. Its answer is null in both directions, so the
        // caller cannot read the new state from it.
        const CommandOutcome restored = call(fixture.bridge, QStringLiteral("maximize_window"));
        QVERIFY(restored.ok());
        QVERIFY(restored.value().isNull());
        QTRY_VERIFY(!fixture.window.windowStates().testFlag(Qt::WindowMaximized));
    }

    void minimizeAnswersNull()
    {
        MainWindowFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        const CommandOutcome minimized = call(fixture.bridge, QStringLiteral("minimize_window"));
        QVERIFY2(minimized.ok(), qPrintable(minimized.error()));
        QVERIFY(minimized.value().isNull());
        QTRY_VERIFY(fixture.window.windowStates().testFlag(Qt::WindowMinimized));
    }

    void commandsWithoutAWindowFailWithTheirPrefix_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("close") << "close_window"
                               << "Failed to close window: ";
        QTest::newRow("minimize") << "minimize_window"
                                  << "Failed to minimize window: ";
        // This command adds no prefix. Any text starts with an empty string, so for this row the
        // check that counts is that the error is longer than the prefix, which here means not
        // empty.
        QTest::newRow("theater") << "toggle_theater_mode"
                                 << "";
    }

    void commandsWithoutAWindowFailWithTheirPrefix()
    {
        QFETCH(QString, command);
        QFETCH(QString, prefix);
        CommandBridge bridge(std::make_unique<AsyncRuntime>(1));
        // The getter returns no window, which the commands must turn into an error outcome rather
        // than use.
        registerWindowCommands(bridge, []() -> QWindow * { return nullptr; });
        const CommandOutcome outcome = call(bridge, command);
        QVERIFY(!outcome.ok());
        QVERIFY2(outcome.error().startsWith(prefix), qPrintable(outcome.error()));
        QVERIFY(outcome.error().size() > prefix.size());
    }

    void closeWindowEndsTheProcessWithStatusZero()
    {
        QProcess child;
        // The command ends the process that runs it, so it has to run in a second copy of this
        // program.
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kCloseChildFlag)});
        QVERIFY(child.waitForFinished(15000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        // An exit code has a meaning only after a normal exit, so a crash is ruled out first.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, qPrintable(output + child.readAllStandardError()));
        QVERIFY2(output.contains(QStringLiteral("🔴 Closing window via command: main")), qPrintable(output));
        // The two lines are matched as one text, which also fixes their order and that nothing is
        // printed between them.
        QVERIFY2(output.contains(QStringLiteral("🔴 Close requested for window: main\n🏁 Production mode: Exiting application")),
                 qPrintable(output));
        QVERIFY2(!output.contains(QLatin1String("answered")), "the UI layer got an answer after close_window");
        QVERIFY(!output.contains(QLatin1String("still running")));
    }

    // The UI layer may hold a close to ask about unsaved work; the process then lives on.
    void aCloseTheUiLayerHoldsEndsNothing_data()
    {
        QTest::addColumn<bool>("mayClose");
        QTest::newRow("let go") << true;
        QTest::newRow("held") << false;
    }

    void aCloseTheUiLayerHoldsEndsNothing()
    {
        QFETCH(bool, mayClose);
        MainWindowFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        std::optional<int> exitStatus;
        int asked = 0;
        // The exit function is replaced by one that records the status; the real one would end the
        // test program. The second callback stands for the UI layer and counts how often it is
        // asked.
        WindowLifecycle lifecycle(
            fixture.window, [&exitStatus](int status) { exitStatus = status; },
            [&asked, mayClose] {
                ++asked;
                return mayClose;
            });
        // QWindow::close returns false in both rows: even a close that is let go does not close
        // the window by itself but goes through the exit function.
        QVERIFY(!fixture.window.close());
        QCOMPARE(asked, 1);
        // A held close must leave the optional empty. That differs from status 0, which is what a
        // close that is let go records.
        QCOMPARE(exitStatus, mayClose ? std::optional<int>(0) : std::nullopt);
        QVERIFY(fixture.window.isVisible());
    }
};

// The program has its own main so that the child's path can be taken before an application object
// exists. A process may have one QGuiApplication at a time, and runCloseChild creates its own.
int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], kCloseChildFlag) == 0)
            return runCloseChild(argc, argv);
    }
    QGuiApplication app(argc, argv);
    TestWindowCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_commands.moc"
