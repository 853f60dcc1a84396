/*
 * Tests the command bridge through its public calls: commands are registered by the test or by
 * registerSystemCommands, invoked by name with JSON arguments, and their answers caught by a
 * callback. Since answers and events come through the event loop, a test invokes first and then
 * waits with the QTRY_ macros, which keep that loop turning. The later tests leave the bridge
 * aside and check how a dialog theme is chosen and what the desktop opener reports, working on
 * environment variables that they put back.
 */
#include "bridge/async_runtime.h"
#include "bridge/command_bridge.h"
#include "shell/dialog_theme.h"
#include "shell/system_commands.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

using namespace vellumora::host;

namespace {
// What one invocation answered and on which thread. The optional stays empty until the callback
// runs, which tells no answer yet from an answer that is a failure.
struct Captured
{
    std::optional<CommandOutcome> outcome;
    QThread *deliveredOn = nullptr;
};

// The returned callback writes through a reference, so the Captured has to outlive the delivery of
// the answer.
ResultCallback capture(Captured &into)
{
    return [&into](const CommandOutcome &outcome) {
        into.outcome = outcome;
        into.deliveredOn = QThread::currentThread();
    };
}

std::unique_ptr<CommandBridge> makeBridge()
{
    return std::make_unique<CommandBridge>(std::make_unique<AsyncRuntime>(2));
}
} // namespace

class TestCommandBridge : public QObject
{
    Q_OBJECT
private slots:
    void unknownCommandFails()
    {
        auto bridge = makeBridge();
        Captured result;
        bridge->invoke(QStringLiteral("no_such_command"), {}, capture(result));
        QTRY_VERIFY(result.outcome.has_value());
        QVERIFY(!result.outcome->ok());
        QVERIFY(result.outcome->error().contains(QLatin1String("no_such_command")));
    }

    // Only the first row gives 'url' as a string. A null and a value of another type are refused
    // just like a missing key, and a stray key does not stand in for it.
    void argumentsAreCheckedBeforeTheCommandRuns_data()
    {
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("present") << QJsonObject{{"url", "https://example.org"}} << true;
        QTest::newRow("missing") << QJsonObject{} << false;
        QTest::newRow("null") << QJsonObject{{"url", QJsonValue::Null}} << false;
        QTest::newRow("number") << QJsonObject{{"url", 3}} << false;
        QTest::newRow("array") << QJsonObject{{"url", QJsonArray{"a"}}} << false;
        QTest::newRow("other key only") << QJsonObject{{"address", "https://example.org"}} << false;
    }

    void argumentsAreCheckedBeforeTheCommandRuns()
    {
        QFETCH(QJsonObject, arguments);
        QFETCH(bool, accepted);
        auto bridge = makeBridge();
        std::atomic_int opened{0};
        registerSystemCommands(*bridge, [&opened](const QString &) -> std::optional<QString> {
            ++opened;
            return std::nullopt;
        });
        Captured result;
        bridge->invoke(QStringLiteral("open_url"), arguments, capture(result));
        QTRY_VERIFY(result.outcome.has_value());
        QCOMPARE(result.outcome->ok(), accepted);
        QCOMPARE(opened.load(), accepted ? 1 : 0);
        if (!accepted) {
            QVERIFY2(result.outcome->error().contains(QLatin1String("open_url")), qPrintable(result.outcome->error()));
            QVERIFY2(result.outcome->error().contains(QLatin1String("'url'")), qPrintable(result.outcome->error()));
        }
    }

    // Queues 40 calls without turning the event loop, then lets it run and compares both the order
    // of running and the order of answering.
    void mainThreadCommandsRunInArrivalOrderAndNeverInline()
    {
        auto bridge = makeBridge();
        QList<int> ran;
        bridge->registerCommand(QStringLiteral("record"), {{QStringLiteral("n"), QJsonValue::Double}}, CommandThread::Main,
                                [&ran](const QJsonObject &arguments) {
                                    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
                                    ran.append(arguments.value(QStringLiteral("n")).toInt());
                                    // The answer is the count after this call, so call 0 answers 1
                                    // and call 39 answers 40; an answer that went to the wrong
                                    // call would show.
                                    return CommandOutcome::success(ran.size());
                                });
        QList<int> answered;
        constexpr int kCalls = 40;
        for (int i = 0; i < kCalls; ++i) {
            bridge->invoke(QStringLiteral("record"), {{QStringLiteral("n"), i}},
                           [&answered](const CommandOutcome &outcome) { answered.append(outcome.value().toInt()); });
        }
        // The loop has not turned since the first invoke(), so anything in ran by now was run
        // inline.
        QVERIFY2(ran.isEmpty(), "a command ran inside invoke()");
        QTRY_COMPARE(answered.size(), kCalls);
        for (int i = 0; i < kCalls; ++i) {
            QCOMPARE(ran.at(i), i);
            QCOMPARE(answered.at(i), i + 1);
        }
    }

    void runtimeCommandsRunOffTheGuiThreadAndAnswerOnIt_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("success") << true;
        QTest::newRow("failure") << false;
    }

    void runtimeCommandsRunOffTheGuiThreadAndAnswerOnIt()
    {
        QFETCH(bool, succeeds);
        auto bridge = makeBridge();
        // Written on a runtime thread and read on this one, hence atomic.
        std::atomic<QThread *> ranOn{nullptr};
        bridge->registerCommand(QStringLiteral("work"), {}, CommandThread::Runtime, [&ranOn, succeeds](const QJsonObject &) {
            ranOn = QThread::currentThread();
            return succeeds ? CommandOutcome::success(QStringLiteral("done"))
                            : CommandOutcome::failure(QStringLiteral("Failed to work: disk full"));
        });
        Captured result;
        bridge->invoke(QStringLiteral("work"), {}, capture(result));
        QTRY_VERIFY(result.outcome.has_value());
        // Checked first, because a null pointer would also differ from the GUI thread and let the
        // next check pass for a command that never ran.
        QVERIFY(ranOn.load() != nullptr);
        QVERIFY(ranOn.load() != QCoreApplication::instance()->thread());
        QCOMPARE(result.deliveredOn, QCoreApplication::instance()->thread());
        QCOMPARE(result.outcome->ok(), succeeds);
        if (succeeds)
            QCOMPARE(result.outcome->value().toString(), QStringLiteral("done"));
        else
            QCOMPARE(result.outcome->error(), QStringLiteral("Failed to work: disk full"));
    }

    void invokeFromAnotherThreadIsAnsweredOnTheGuiThread()
    {
        auto bridge = makeBridge();
        bridge->registerCommand(QStringLiteral("ping"), {}, CommandThread::Main,
                                [](const QJsonObject &) { return CommandOutcome::success(QStringLiteral("pong")); });
        Captured result;
        // The join() below blocks the GUI thread until invoke() has returned, while ping needs
        // that same thread to run. An invoke() that waited for its answer would deadlock here.
        std::thread caller([&] { bridge->invoke(QStringLiteral("ping"), {}, capture(result)); });
        caller.join();
        QTRY_VERIFY(result.outcome.has_value());
        QCOMPARE(result.deliveredOn, QCoreApplication::instance()->thread());
        QCOMPARE(result.outcome->value().toString(), QStringLiteral("pong"));
    }

    // Emits once with two subscribers, drops the first and emits again. A third subscriber, to
    // another event, fails the test if anything reaches it.
    void eventsFromAnyThreadReachSubscribersUntilTheyUnsubscribe()
    {
        auto bridge = makeBridge();
        QList<QJsonValue> first;
        QList<QJsonValue> second;
        QList<QThread *> threads;
        const auto a = bridge->subscribe(QStringLiteral("ping"), [&](const QJsonValue &payload) {
            first.append(payload);
            threads.append(QThread::currentThread());
        });
        bridge->subscribe(QStringLiteral("ping"), [&](const QJsonValue &payload) { second.append(payload); });
        bridge->subscribe(QStringLiteral("other"), [&](const QJsonValue &) { QFAIL("wrong event delivered"); });

        std::thread emitter([&] { QVERIFY(!bridge->emitEvent(QStringLiteral("ping"), QJsonObject{{"n", 1}})); });
        emitter.join();
        QTRY_COMPARE(second.size(), 1);
        // Not waited for: both subscribers must have been served by the time the second one has
        // its payload.
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().toObject().value(QStringLiteral("n")).toInt(), 1);
        QCOMPARE(threads.first(), QCoreApplication::instance()->thread());

        bridge->unsubscribe(a);
        QVERIFY(!bridge->emitEvent(QStringLiteral("ping"), QJsonObject{{"n", 2}}));
        // The second subscriber's payload shows that the event has been delivered; without this
        // wait the next check would pass even if the first were still subscribed.
        QTRY_COMPARE(second.size(), 2);
        QCOMPARE(first.size(), 1);
    }

    void testEventEmitDeliversItsPayload()
    {
        auto bridge = makeBridge();
        registerSystemCommands(*bridge, [](const QString &) { return std::optional<QString>(); });
        std::optional<QJsonObject> payload;
        bridge->subscribe(QStringLiteral("test-event"), [&payload](const QJsonValue &value) { payload = value.toObject(); });
        Captured result;
        bridge->invoke(QStringLiteral("test_event_emit"), {}, capture(result));
        // The event and the answer are waited for together, so the test does not depend on which
        // comes first.
        QTRY_VERIFY(result.outcome.has_value() && payload.has_value());
        QCOMPARE(result.outcome->value().toString(), QStringLiteral("Event emitted successfully"));
        QCOMPARE(payload->value(QStringLiteral("message")).toString(), QStringLiteral("test successful"));
        const QJsonValue timestamp = payload->value(QStringLiteral("timestamp"));
        QVERIFY(timestamp.isDouble());
        // toInteger() falls back to 0 for a number with a fraction, so 1.5 would be compared with
        // 0 and fail: the timestamp has to be whole.
        QCOMPARE(timestamp.toDouble(), double(timestamp.toInteger()));
        // Counted in seconds. One second of slack covers the clock ticking over between the event
        // and this line; a value in milliseconds would be far off.
        QVERIFY(qAbs(timestamp.toInteger() - QDateTime::currentSecsSinceEpoch()) <= 1);
    }

    void openUrlReportsTheSystemsAnswer_data()
    {
        QTest::addColumn<std::optional<QString>>("systemError");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("opened") << std::optional<QString>() << QString();
        QTest::newRow("no handler") << std::optional<QString>(QStringLiteral("no application handles this address"))
                                    << QStringLiteral("Failed to open URL: no application handles this address");
    }

    void openUrlReportsTheSystemsAnswer()
    {
        QFETCH(std::optional<QString>, systemError);
        QFETCH(QString, expectedError);
        auto bridge = makeBridge();
        QString openedAddress;
        registerSystemCommands(*bridge, [&](const QString &url) {
            openedAddress = url;
            return systemError;
        });
        Captured result;
        bridge->invoke(QStringLiteral("open_url"), {{"url", "https://www.markdownguide.org/basic-syntax/"}}, capture(result));
        QTRY_VERIFY(result.outcome.has_value());
        QCOMPARE(openedAddress, QStringLiteral("https://www.markdownguide.org/basic-syntax/"));
        // An empty expected error stands for success, and error() is compared in that row too, so
        // it must be empty for an outcome that is ok.
        QCOMPARE(result.outcome->ok(), expectedError.isEmpty());
        QCOMPARE(result.outcome->error(), expectedError);
        if (expectedError.isEmpty())
            QVERIFY(result.outcome->value().isNull());
    }

    // In the first three rows a display is there, no theme is chosen and the desktop is unnamed or
    // GNOME, which gives gtk3. Each later row changes one thing in the first that rules it out:
    // the desktop, a theme already chosen, the platform or the display.
    void dialogThemeOnlyWhereNoneIsChosen_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("display");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare X") << ""
                                << ""
                                << "" << true << "gtk3";
        QTest::newRow("GNOME on Wayland") << ""
                                          << "ubuntu:GNOME"
                                          << "wayland" << true << "gtk3";
        QTest::newRow("xcb named") << ""
                                   << ""
                                   << "xcb" << true << "gtk3";
        QTest::newRow("KDE keeps its own") << ""
                                           << "KDE"
                                           << "" << true << "";
        QTest::newRow("LXQt keeps its own") << ""
                                            << "LXQt"
                                            << "" << true << "";
        QTest::newRow("the user's choice") << "xdgdesktopportal"
                                           << ""
                                           << "" << true << "";
        QTest::newRow("offscreen") << ""
                                   << ""
                                   << "offscreen" << true << "";
        QTest::newRow("no display") << ""
                                    << ""
                                    << "" << false << "";
    }

    void dialogThemeOnlyWhereNoneIsChosen()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, desktop);
        QFETCH(QString, platform);
        QFETCH(bool, display);
        QFETCH(QString, expected);
        // No theme at all and an empty expected string compare as equal, so an empty last column
        // means that the choice is left alone.
        QCOMPARE(dialogThemeFor({chosen, desktop, platform, display}).value_or(QString()), expected);
    }

    void theGtkThemeComesWithoutOpenGlUnlessAsked_data()
    {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("gdkGl");
        QTest::addColumn<QByteArray>("expectedTheme");
        QTest::addColumn<QByteArray>("expectedGdkGl");
        QTest::newRow("GTK chosen") << QByteArray("xcb") << QByteArray() << QByteArray("gtk3") << QByteArray("disable");
        QTest::newRow("the user's GDK_GL") << QByteArray("xcb") << QByteArray("always") << QByteArray("gtk3") << QByteArray("always");
        QTest::newRow("no GTK, no change") << QByteArray("offscreen") << QByteArray() << QByteArray() << QByteArray();
    }

    void theGtkThemeComesWithoutOpenGlUnlessAsked()
    {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, gdkGl);
        QFETCH(QByteArray, expectedTheme);
        QFETCH(QByteArray, expectedGdkGl);
        const QList<const char *> names{"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORM", "DISPLAY", "GDK_GL"};
        // Keyed by the pointers held in names, not by their text, so the restore loop has to walk
        // the same list. An empty optional records a variable that was not set, which is put back
        // by unsetting it.
        QHash<const char *, std::optional<QByteArray>> saved;
        for (const char *name : names)
            saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qunsetenv("QT_QPA_PLATFORMTHEME");
        qunsetenv("XDG_CURRENT_DESKTOP");
        qputenv("QT_QPA_PLATFORM", platform);
        // Only has to be set: the guiless main opens no display.
        qputenv("DISPLAY", ":99");
        gdkGl.isEmpty() ? qunsetenv("GDK_GL") : qputenv("GDK_GL", gdkGl);
        chooseDialogTheme();
        const QByteArray theme = qgetenv("QT_QPA_PLATFORMTHEME");
        const QByteArray chosenGdkGl = qgetenv("GDK_GL");
        // Restored before the comparisons, since a failing QCOMPARE returns at once and would
        // leave the changes to the tests after it.
        for (const char *name : names)
            saved[name] ? qputenv(name, *saved[name]) : qunsetenv(name);
        QCOMPARE(theme, expectedTheme);
        QCOMPARE(chosenGdkGl, expectedGdkGl);
    }

    void desktopOpenerReportsAMissingHandlerProgram()
    {
        const QByteArray path = qgetenv("PATH");
        // With a directory that does not exist as the whole PATH, a helper program looked up by
        // name is not found.
        qputenv("PATH", "/nonexistent");
        const std::optional<QString> error = openWithDesktopHandler(QStringLiteral("https://example.org"));
        qputenv("PATH", path);
        QVERIFY(error.has_value());
        QVERIFY(!error->isEmpty());
    }
};

// QCoreApplication is enough: it supplies the event loop and the main thread the tests compare
// with, and needs no display.
QTEST_GUILESS_MAIN(TestCommandBridge)
#include "test_command_bridge.moc"
