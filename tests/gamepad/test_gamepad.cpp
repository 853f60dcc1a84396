/*
 * Checks how gamepad input becomes presses and how presses become actions, with time replaced by a
 * clock that moves only when a test runs a frame. A test alters the device snapshot, runs a frame,
 * and the poller reports what is newly pressed to its subscribers; the manager then looks the
 * index up in its mapping and runs the handler. Order matters: a pad is plugged in, polling
 * starts, and usually one idle frame passes first, because whatever is held at first sight may
 * itself count as a press. One test replaces the fake device with a virtual joystick from SDL.
 */
#include "fakes/fake_gamepad_source.h"
#include "fakes/manual_frame_clock.h"
#include "gamepad/gamepad_manager.h"
#include "gamepad/gamepad_poller.h"
#include "gamepad/sdl_gamepad_source.h"

#include <SDL.h>

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <map>
#include <memory>
#include <stdexcept>

using namespace vellumora::ui;

namespace {

// Keeps presses in the order they arrive. The callback holds the recorder's address, so the
// recorder must not move or go away while a poller can still deliver to it.
struct Recorder
{
    std::vector<GamepadButton> presses;
    GamepadPoller::PressCallback callback()
    {
        return [this](const GamepadButton &press) { presses.push_back(press); };
    }
};

// A poller driven by hand on a fake source.
struct PollerRig
{
    // The poller is constructed from the source and the clock, so both are declared before it.
    // Members are destroyed in reverse order, which removes the poller while the other two still
    // exist.
    FakeSource source;
    ManualFrameClock clock;
    GamepadPoller poller{source, clock};
    Recorder recorder;

    // Subscribes before a test can add its own callbacks. A subscriber that throws therefore has
    // this recorder ahead of it, and a test can add another one behind it.
    PollerRig() { poller.onButtonPress(recorder.callback()); }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            clock.frame();
    }
};

// A manager whose factory makes pollers on the shared fake source, each with its own clock.
struct ManagerRig
{
    // Shared with each poller the factory makes, so the pads stay plugged in and their state can
    // still be changed after the manager has dropped a poller.
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    // Not owned here: the clock was moved into the poller and must not be used once that poller is
    // deleted. frame() checks the poller first for this reason.
    ManualFrameClock *clock = nullptr; // the clock of the latest poller
    // A QPointer turns null when its object is destroyed, which lets tests tell a deleted poller
    // from one that has merely stopped.
    QPointer<GamepadPoller> poller;
    int pollersMade = 0;
    QStringList ran;
    // Declared last, so the members that the factory writes to already exist when the manager is
    // built and still exist while it is destroyed.
    GamepadManager manager{[this] {
        auto ownClock = std::make_unique<ManualFrameClock>();
        // The address is taken before the move, because ownClock is empty afterwards.
        clock = ownClock.get();
        auto made = std::make_unique<GamepadPoller>(source, std::move(ownClock));
        poller = made.get();
        ++pollersMade;
        return made;
    }};

    void handle(const QStringList &actions)
    {
        // The handler captures its own copy of the name, since it runs long after the list passed
        // in may be gone.
        for (const QString &action : actions)
            manager.registerAction(action, [this, action] { ran << action; });
    }
    // False when no poller of the manager is there to run.
    bool frame() { return poller && clock->frame(); }
    // Ignores the result of frame(), so rounds after the manager has let its poller go do nothing
    // and raise no failure.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }
};

// Keeps the records in the order written, which matters because the first one with a matching
// index wins. A nullopt index makes a record with no button assigned, and the action name fills
// both text fields.
CustomGamepadMapping mappingOf(std::initializer_list<std::pair<const char *, std::optional<double>>> records)
{
    CustomGamepadMapping mapping;
    for (const auto &[action, index] : records)
        mapping.push_back({index, QString::fromLatin1(action), QString::fromLatin1(action)});
    return mapping;
}

} // namespace

// A slot ending in _data fills a table, and the slot of the same name without that ending runs
// once for each row. Every test builds its own rig or source, so no device state passes from one
// test to the next.
class TestGamepad : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void nothingAssignedDoesNothing();
    void eitherDeviceTriggersTheAction();
    void holdingTriggersOnce();
    void stickGivesOneIndexBothWays();
    void axisEdges_data();
    void axisEdges();
    void stickDriftAtFirstSightPressesOnce();
    void buttonHeldAtFirstSightPressesOnce();
    void activitySensor_data();
    void activitySensor();
    void firstRecordInMapOrderWins();
    void replugWhileHeldPressesAgain();
    void failingSubscriberDoesNotStopOthers();
    void cleanupStopsEverything();
    void managerStaysQuietWithoutSupport();
    void stopListeningLogsAndStops();
    void stopListeningFromAHandler();
    void sdlVirtualJoystick();
};

// Index 23 is the last with a name of its own. From 24 on the number itself is shown, and this
// includes 1001 and 2050, although presses from those inputs carry a more telling name.
void TestGamepad::names_data()
{
    QTest::addColumn<std::optional<double>>("index");
    QTest::addColumn<QString>("display");

    QTest::newRow("unassigned") << std::optional<double>() << "None";
    QTest::newRow("first") << std::optional<double>(0) << "A/X Button";
    QTest::newRow("d-pad") << std::optional<double>(13) << "D-pad Down";
    QTest::newRow("last named") << std::optional<double>(23) << "Special Button 6";
    QTest::newRow("past the table") << std::optional<double>(24) << "Button 24";
    QTest::newRow("stick") << std::optional<double>(1001) << "Button 1001";
    QTest::newRow("activity sensor") << std::optional<double>(2050) << "Button 2050";
}

void TestGamepad::names()
{
    QFETCH(std::optional<double>, index);
    QFETCH(QString, display);
    QCOMPARE(gamepadButtonDisplayName(index), display);
}

void TestGamepad::nothingAssignedDoesNothing()
{
    ManagerRig rig;
    rig.handle({"toggle-play", "step-down", "close-modal"});
    rig.manager.updateMapping(mappingOf({{"toggle-play", std::nullopt}, {"step-down", std::nullopt}, {"close-modal", std::nullopt}}));
    // The reference leads into the source, so writing through it changes what the next frame
    // reads.
    GamepadSnapshot &pad = rig.source->plug(0, 17, 10);
    // The sensor presses only when it leaves its rest value, so axis 9 must stand there in the
    // first frame for the later change to 0.71 to count.
    pad.axes[9] = GAMEPAD_ACTIVITY_SENSOR_REST;
    rig.manager.startListening();
    QVERIFY(rig.manager.isListening());
    Recorder seen;
    // The poller comes into being inside startListening(), so an extra subscriber can be added
    // only after that call.
    rig.poller->onButtonPress(seen.callback());
    rig.frame();

    pad.buttons.assign(17, true);
    // Axes 0 to 4 go past 0.5 in size, 5 to 8 stay at 0, and axis 9 leaves rest. With the 17
    // buttons that makes 17 + 5 + 1 = 23 presses, and the two further frames add none because
    // everything is merely held.
    pad.axes = {0.9, -0.9, 0.9, -0.9, 0.9, 0, 0, 0, 0, 0.71};
    rig.frames(3);
    QCOMPARE(seen.presses.size(), size_t(17 + 5 + 1)); // the presses happen...
    QVERIFY(rig.ran.isEmpty()); // ...and run nothing
}

void TestGamepad::eitherDeviceTriggersTheAction()
{
    ManagerRig rig;
    rig.handle({"toggle-play", "step-down"});
    // Button 3 stands first but is never pressed: a record counts by its index, and its place
    // matters only among records with the same index.
    rig.manager.updateMapping(mappingOf({{"step-down", 3}, {"toggle-play", 0}}));
    rig.source->plug(0);
    rig.source->plug(1);
    rig.manager.startListening();
    Recorder seen;
    rig.poller->onButtonPress(seen.callback());
    rig.frame();
    QCOMPARE(rig.poller->connectedCount(), 2);

    rig.source->pad(1).buttons[0] = true;
    rig.frame();
    QCOMPARE(rig.ran, QStringList{"toggle-play"});
    // Button 0 of pad 1 is still down. Holds are tracked for each pad separately, so this is a new
    // press on pad 0 and pad 1 adds nothing.
    rig.source->pad(0).buttons[0] = true;
    rig.frame();
    QCOMPARE(rig.ran, QStringList({"toggle-play", "toggle-play"}));

    QCOMPARE(seen.presses.size(), size_t(2));
    QCOMPARE(seen.presses[0], (GamepadButton{1, 0, "A/X Button"}));
    QCOMPARE(seen.presses[1], (GamepadButton{0, 0, "A/X Button"}));
}

void TestGamepad::holdingTriggersOnce()
{
    ManagerRig rig;
    rig.handle({"toggle-play"});
    rig.manager.updateMapping(mappingOf({{"toggle-play", 9}}));
    GamepadSnapshot &pad = rig.source->plug(0);
    rig.manager.startListening();
    rig.frame();

    pad.buttons[9] = true;
    rig.frames(300); // five seconds at 60 Hz
    QCOMPARE(rig.ran.size(), 1);
    // A release is not a press. It only makes the next press of the same button count again.
    pad.buttons[9] = false;
    rig.frames(2);
    QCOMPARE(rig.ran.size(), 1);
    pad.buttons[9] = true;
    rig.frames(2);
    QCOMPARE(rig.ran.size(), 2);
}

void TestGamepad::stickGivesOneIndexBothWays()
{
    ManagerRig rig;
    rig.handle({"step-down"});
    rig.manager.updateMapping(mappingOf({{"step-down", 1001}}));
    GamepadSnapshot &pad = rig.source->plug(0);
    rig.manager.startListening();
    Recorder seen;
    rig.poller->onButtonPress(seen.callback());
    rig.frame();

    pad.axes[1] = -0.9; // up
    rig.frames(5);
    // The frame at 0.2 is needed: it brings the axis back inside the threshold. A jump straight
    // from -0.9 to 0.9 would stay outside it and give no second press.
    pad.axes[1] = 0.2;
    rig.frame();
    pad.axes[1] = 0.9; // down
    rig.frames(5);

    QCOMPARE(rig.ran, QStringList({"step-down", "step-down"}));
    QCOMPARE(seen.presses.size(), size_t(2));
    QCOMPARE(seen.presses[0], (GamepadButton{0, 1001, "Left Stick Y Negative"}));
    QCOMPARE(seen.presses[1], (GamepadButton{0, 1001, "Left Stick Y Positive"}));
    // The mapping stores the index without a direction, so the name shown for it cannot say up or
    // down as the press itself does.
    QCOMPARE(gamepadButtonDisplayName(rig.manager.mapping().front().buttonIndex), QStringLiteral("Button 1001"));
}

// A press needs the size of the value to go from at most 0.5 to more than 0.5, whatever the sign.
// So -0.5 to -0.6 presses, 0 to 0.5 does not, and 0.8 to -0.8 does not because both ends are
// already past the threshold.
void TestGamepad::axisEdges_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QStringList>("names"); // presses in the second frame

    QTest::newRow("rest to right") << 0.0 << 0.51 << QStringList{"Right Stick X Positive"};
    QTest::newRow("rest to left") << 0.0 << -1.0 << QStringList{"Right Stick X Negative"};
    QTest::newRow("exactly the threshold") << 0.0 << 0.5 << QStringList{};
    QTest::newRow("threshold to past it") << -0.5 << -0.6 << QStringList{"Right Stick X Negative"};
    QTest::newRow("one side to the other") << 0.8 << -0.8 << QStringList{};
    QTest::newRow("further out") << 0.6 << 1.0 << QStringList{};
}

void TestGamepad::axisEdges()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QStringList, names);

    PollerRig rig;
    rig.source.plug(0).axes[2] = from;
    rig.poller.start();
    rig.clock.frame();
    // A start value such as 0.8 gives a press of its own in the first frame. Clearing leaves only
    // what the second frame adds.
    rig.recorder.presses.clear();
    rig.source.pad(0).axes[2] = to;
    rig.clock.frame();

    QStringList got;
    for (const GamepadButton &press : rig.recorder.presses) {
        // Axis presses are numbered from 1000, so axis 2 gives 1002 in both directions and only
        // the name differs.
        QCOMPARE(press.buttonIndex, 1002.0);
        got << press.buttonName;
    }
    QCOMPARE(got, names);
}

void TestGamepad::stickDriftAtFirstSightPressesOnce()
{
    PollerRig rig;
    // An axis seen for the first time is treated as if it came from rest, so 0.6 presses in the
    // first frame. The nine frames after it see no change.
    rig.source.plug(0).axes[0] = 0.6;
    rig.poller.start();
    rig.frames(10);
    QCOMPARE(rig.recorder.presses.size(), size_t(1));
    QCOMPARE(rig.recorder.presses[0], (GamepadButton{0, 1000, "Left Stick X Positive"}));
}

void TestGamepad::buttonHeldAtFirstSightPressesOnce()
{
    PollerRig rig;
    rig.source.plug(2).buttons[3] = true;
    rig.poller.start();
    QVERIFY(rig.recorder.presses.empty()); // starting reads the list, not presses
    // The only pad sits in slot 2, so the count is 1 while the press below carries pad index 2:
    // the index is the slot, not a position among the connected pads.
    QCOMPARE(rig.poller.connectedCount(), 1);
    rig.frames(10);
    QCOMPARE(rig.recorder.presses.size(), size_t(1));
    QCOMPARE(rig.recorder.presses[0], (GamepadButton{2, 3, "Y/Triangle Button"}));
}

void TestGamepad::activitySensor_data()
{
    QTest::addColumn<double>("first"); // the value when the device is first seen
    QTest::addColumn<double>("then");
    QTest::addColumn<double>("index"); // -1: no press at all
    QTest::addColumn<QString>("name");

    const double rest = GAMEPAD_ACTIVITY_SENSOR_REST;
    QTest::newRow("rest to 0.72") << rest << 0.72 << 2001.0 << "Activity Sensor Button 1";
    QTest::newRow("rest to -1") << rest << -1.0 << 2002.0 << "Activity Sensor Button 2";
    QTest::newRow("rest to -0.45") << rest << -0.45 << 2003.0 << "Activity Sensor Button 3";
    QTest::newRow("rest to 0.5") << rest << 0.5 << 2050.0 << "Activity Sensor (0.50)";
    // Positions without a button of their own get 2000 plus the size of the value times 100, cut
    // to a whole number. 0.5 gives 2050 and -0.2 gives 2020. 0.29 times 100 falls just under 29 in
    // floating point, so the index is 2028 while the name still rounds to 0.29.
    QTest::newRow("rest to 0.29") << rest << 0.29 << 2028.0 << "Activity Sensor (0.29)";
    QTest::newRow("rest to -0.2") << rest << -0.2 << 2020.0 << "Activity Sensor (-0.20)";
    QTest::newRow("within rest") << rest << 3.2 << -1.0 << "";
    // The sensor never passes through rest here, so moving from one position to another is not a
    // new press.
    QTest::newRow("0.71 straight to -1") << 0.71 << -1.0 << -1.0 << "";
}

void TestGamepad::activitySensor()
{
    QFETCH(double, first);
    QFETCH(double, then);
    QFETCH(double, index);
    QFETCH(QString, name);

    PollerRig rig;
    // Axis 9 is the sensor, so the pad needs ten axes for it to exist at all.
    rig.source.plug(0, 17, 10).axes[9] = first;
    rig.poller.start();
    rig.clock.frame();
    QVERIFY(rig.recorder.presses.empty()); // neither a sensor at rest nor one first seen off rest presses
    rig.source.pad(0).axes[9] = then;
    // The sensor stays off rest for all three frames and must still give a single press.
    rig.frames(3);

    if (index < 0) {
        QVERIFY(rig.recorder.presses.empty());
        return;
    }
    QCOMPARE(rig.recorder.presses.size(), size_t(1));
    QCOMPARE(rig.recorder.presses[0], (GamepadButton{0, index, name}));
}

// Both actions sit on button 4, so one press could run either. The search stops at the first
// record with that index, and the later one is not tried.
void TestGamepad::firstRecordInMapOrderWins()
{
    ManagerRig rig;
    rig.handle({"toggle-play", "close-modal"});
    CustomGamepadMapping mapping = mappingOf({{"close-modal", 4}, {"toggle-play", 4}});
    rig.manager.updateMapping(mapping);
    mapping.clear(); // the manager keeps its own copy
    GamepadSnapshot &pad = rig.source->plug(0);
    rig.manager.startListening();
    rig.frame();

    pad.buttons[4] = true;
    rig.frame();
    QCOMPARE(rig.ran, QStringList{"close-modal"});

    // Looked up at press time: a new order counts from the next press.
    rig.manager.updateMapping(mappingOf({{"toggle-play", 4}, {"close-modal", 4}}));
    // The button must be seen released for a frame, or pressing it again would look like one long
    // hold and never reach the new mapping.
    pad.buttons[4] = false;
    rig.frame();
    pad.buttons[4] = true;
    rig.frame();
    QCOMPARE(rig.ran, QStringList({"close-modal", "toggle-play"}));

    // An assigned action without a handler does nothing, and nothing later runs instead.
    rig.manager.unregisterAction("toggle-play");
    pad.buttons[4] = false;
    rig.frame();
    pad.buttons[4] = true;
    rig.frame();
    QCOMPARE(rig.ran.size(), 2);
}

void TestGamepad::replugWhileHeldPressesAgain()
{
    PollerRig rig;
    rig.source.plug(0).buttons[1] = true;
    rig.poller.start();
    rig.frames(3);
    QCOMPARE(rig.recorder.presses.size(), size_t(1));

    // Out and back in between two frames, the button held all along.
    QTest::ignoreMessage(QtInfoMsg, "Gamepad disconnected: Fake pad 0");
    // No frame runs between unplugging and replugging. The disconnect itself must therefore clear
    // the remembered button state, or the button would look held throughout and the second press
    // would be lost.
    rig.source.unplug(0);
    QCOMPARE(rig.poller.connectedCount(), 0); // at once, not at the next frame
    QTest::ignoreMessage(QtInfoMsg, "Gamepad connected: Fake pad 0");
    rig.source.plug(0).buttons[1] = true;
    QCOMPARE(rig.poller.connectedCount(), 1);
    rig.frames(3);
    QCOMPARE(rig.recorder.presses.size(), size_t(2));
    QCOMPARE(rig.recorder.presses[1], (GamepadButton{0, 1, "B/Circle Button"}));
}

void TestGamepad::failingSubscriberDoesNotStopOthers()
{
    PollerRig rig;
    Recorder after;
    rig.poller.onButtonPress([](const GamepadButton &) { throw std::runtime_error("handler broke"); });
    rig.poller.onButtonPress(after.callback());
    GamepadSnapshot &pad = rig.source.plug(0);
    rig.poller.start();
    rig.clock.frame();

    // ignoreMessage() also demands the message: the test fails if it never comes. This shows that
    // the exception was caught and logged, not silently dropped.
    QTest::ignoreMessage(QtWarningMsg, "Error in gamepad button callback: handler broke");
    pad.buttons[0] = true;
    rig.clock.frame();
    QCOMPARE(rig.recorder.presses.size(), size_t(1));
    QCOMPARE(after.presses.size(), size_t(1));
    QVERIFY(rig.clock.isFramePending()); // polling goes on

    // An unsubscribed callback is not called again.
    auto unsubscribe = rig.poller.onButtonPress([](const GamepadButton &) { QFAIL("called after unsubscribing"); });
    // onButtonPress() returns the function that ends that one subscription.
    unsubscribe();
    // Each ignoreMessage() covers one message, and the throwing callback is still subscribed, so
    // the next press needs another.
    QTest::ignoreMessage(QtWarningMsg, "Error in gamepad button callback: handler broke");
    // Button 0 is still held, so button 2 is the only new press in this frame and the count goes
    // from 1 to 2.
    pad.buttons[2] = true;
    rig.clock.frame();
    QCOMPARE(after.presses.size(), size_t(2));
}

void TestGamepad::cleanupStopsEverything()
{
    PollerRig rig;
    QVERIFY(!rig.poller.isSupported()); // not until started
    GamepadSnapshot &pad = rig.source.plug(0);
    rig.poller.start();
    QVERIFY(rig.poller.isSupported());
    QVERIFY(rig.source.hasListeners());
    rig.clock.frame();

    rig.poller.cleanup();
    // A frame request left pending would still call the poller after its cleanup.
    QVERIFY(!rig.clock.isFramePending());
    QVERIFY(!rig.source.hasListeners());
    pad.buttons[0] = true;
    QVERIFY(!rig.clock.frame());

    // Subscribers are gone too: a restart delivers to no one that was there before.
    Recorder fresh;
    rig.poller.onButtonPress(fresh.callback());
    rig.poller.start();
    rig.clock.frame();
    // Button 0 went down after the cleanup and is still held, so the restarted poller sees it for
    // the first time and reports it once. The rig's recorder lost its subscription in cleanup()
    // and stays empty.
    QCOMPARE(fresh.presses.size(), size_t(1));
    QVERIFY(rig.recorder.presses.empty());
}

void TestGamepad::managerStaysQuietWithoutSupport()
{
    // Makes any warning fail the test, since a system without gamepad support is an ordinary case
    // and not worth a message.
    QTest::failOnWarning(QRegularExpression(".*"));
    ManagerRig rig;
    rig.source->supported = false;
    rig.source->plug(0);
    rig.manager.startListening();
    QVERIFY(!rig.manager.isListening());
    // A poller knows whether it is supported only once started, so one has to be made to find out
    // and is then dropped along with its listeners.
    QCOMPARE(rig.pollersMade, 1);
    QVERIFY(!rig.poller); // not kept
    QVERIFY(!rig.source->hasListeners());
}

void TestGamepad::stopListeningLogsAndStops()
{
    ManagerRig rig;
    rig.handle({"toggle-play"});
    rig.manager.updateMapping(mappingOf({{"toggle-play", 0}}));
    GamepadSnapshot &pad = rig.source->plug(0);
    rig.manager.startListening();
    rig.manager.startListening(); // already listening: no second poller
    QCOMPARE(rig.pollersMade, 1);
    rig.frame();

    QTest::ignoreMessage(QtInfoMsg, "Gamepad manager stopped listening");
    rig.manager.stopListening();
    QVERIFY(!rig.manager.isListening());
    // Stopped from outside a handler, the poller is gone at once, with no event loop needed.
    // stopListeningFromAHandler covers the case where deletion has to wait.
    QVERIFY(!rig.poller);
    QVERIFY(!rig.source->hasListeners());
    pad.buttons[0] = true;
    // frame() finds the poller null and returns false without touching the clock, which was
    // destroyed with it.
    QVERIFY(!rig.frame());
    QVERIFY(rig.ran.isEmpty());
    rig.manager.stopListening(); // not listening: nothing is logged again

    // Listening again starts from a new poller, which sees the held button as a press.
    rig.manager.startListening();
    QCOMPARE(rig.pollersMade, 2);
    rig.frame();
    QCOMPARE(rig.ran, QStringList{"toggle-play"});
}

void TestGamepad::stopListeningFromAHandler()
{
    ManagerRig rig;
    rig.manager.registerAction("leave", [&rig] {
        rig.ran << "leave";
        // This runs inside the poller's own frame, called through the manager. Deleting the poller
        // here would destroy an object whose code is still running.
        rig.manager.stopListening();
    });
    rig.handle({"toggle-play"});
    rig.manager.updateMapping(mappingOf({{"leave", 0}, {"toggle-play", 1}}));
    GamepadSnapshot &pad = rig.source->plug(0);
    rig.manager.startListening();
    rig.frame();

    // Both in one frame: the second press must not arrive once listening has stopped.
    pad.buttons[0] = true;
    pad.buttons[1] = true;
    // Belongs to the poller, so it stays usable only until the deferred deletion below is carried
    // out. The pending check has to come before that.
    ManualFrameClock *clock = rig.clock;
    QTest::ignoreMessage(QtInfoMsg, "Gamepad manager stopped listening");
    QVERIFY(clock->frame());
    QCOMPARE(rig.ran, QStringList{"leave"});
    QVERIFY(!rig.manager.isListening());
    QVERIFY(!clock->isFramePending());
    QVERIFY(rig.poller); // still on the stack when it stopped: removed afterwards
    // No event loop runs in this test, so the posted deletion would wait. Sending the
    // DeferredDelete events by hand carries it out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!rig.poller);
}

void TestGamepad::sdlVirtualJoystick()
{
    SdlGamepadSource source;
    if (!source.isSupported())
        QSKIP(qPrintable(QStringLiteral("SDL cannot start here: ") + source.initError()));

    SDL_VirtualJoystickDesc desc;
    // Clears the fields that are not set below, among them the optional callbacks, so SDL does not
    // read stray values as pointers.
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.name = "Vellumora Test Pad";
    const int deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    QVERIFY2(deviceIndex >= 0, SDL_GetError());
    SDL_Joystick *stick = SDL_JoystickOpen(deviceIndex);
    QVERIFY2(stick, SDL_GetError());
    // A device index can shift as devices come and go, while the instance ID stays with this
    // joystick, so detaching goes by the ID.
    const SDL_JoystickID instance = SDL_JoystickInstanceID(stick);
    bool attached = true;
    // Called once by the test itself and again by the guard. The flag makes the second call do
    // nothing, so the joystick is not closed twice.
    const auto detach = [&] {
        if (!attached)
            return;
        attached = false;
        SDL_JoystickClose(stick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == instance)
                SDL_JoystickDetachVirtual(i);
        }
    };
    // A failed QVERIFY or QCOMPARE returns from the function at once, and the guard then still
    // removes the joystick. It is declared after the source, so it runs while the source exists.
    const auto guard = qScopeGuard(detach);

    ManualFrameClock clock;
    GamepadPoller poller(source, clock);
    Recorder recorder;
    poller.onButtonPress(recorder.callback());
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Gamepad connected: Vellumora Test Pad"));
    poller.start();
    // Real pads may be connected to the machine too, so the test pad is found by the start of its
    // name and its index is read, not assumed to be 0.
    const auto ours = [&]() -> const GamepadSnapshot * {
        for (const GamepadSnapshot &pad : poller.connectedGamepads()) {
            if (pad.id.startsWith("Vellumora Test Pad"))
                return &pad;
        }
        return nullptr;
    };
    QVERIFY(ours());
    const int slot = ours()->index;
    QVERIFY(clock.frame());
    QVERIFY(recorder.presses.empty());

    QCOMPARE(SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED), 0);
    QVERIFY(clock.frame());
    // The second frame sees the button still down and must not add a press.
    QVERIFY(clock.frame());
    QCOMPARE(recorder.presses.size(), size_t(1));
    QCOMPARE(recorder.presses[0], (GamepadButton{slot, 0, "A/X Button"}));

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Gamepad disconnected: Vellumora Test Pad"));
    // Detaching is part of what is tested here, so it is called directly and not left to the
    // guard. One more frame runs before the pad is expected to be gone.
    detach();
    QVERIFY(clock.frame());
    QVERIFY(!ours());
    poller.cleanup();
}

// A QCoreApplication is enough: no test opens a window, and deferred deletion works without one.
QTEST_GUILESS_MAIN(TestGamepad)
#include "test_gamepad.moc"
