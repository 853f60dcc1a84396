#include "fakes/fake_midi_source.h"
#include "midi/midi_input.h"
#include "midi/midi_learner.h"
#include "midi/midi_manager.h"
#include "midi/midi_mapping.h"
#include "midi/midi_message.h"
#include "midi/rtmidi_source.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vellumora::ui;

// Table cells travel through Qt's meta-type system, which has to know these two types for
// addColumn and QFETCH. The macro has to stand outside any namespace, so it comes before the
// anonymous one.
Q_DECLARE_METATYPE(std::optional<MidiTrigger>)
Q_DECLARE_METATYPE(MidiAssignment)

namespace {

using Kind = MidiMessage::Kind;
using TriggerKind = MidiTrigger::Kind;

// The speed range handed to the manager by Rig. A fader at 0 has to give the lower end and at 127
// the upper end.
constexpr double kSlowest = 10;
constexpr double kFastest = 200;

// Channels count from 0, as in the low four bits of a status byte: note(2, 60) answers to a
// message starting with 0x92.
MidiTrigger note(int channel, int number)
{
    return {TriggerKind::Note, channel, number};
}

MidiTrigger control(int channel, int number)
{
    return {TriggerKind::Control, channel, number};
}

// Every row of the settings has a record; a few have something assigned.
CustomMidiMapping sampleMapping()
{
    // The rows are picked to collide nearly: note 60 is taken on channels 0 and 2 but free on 1,
    // one action has no trigger, and the speed action sits on controller 7. The tables below rely
    // on these numbers, so a change here changes their expected results.
    return {{note(0, 60), QStringLiteral("toggle-play"), {}},
            {control(0, 64), QStringLiteral("increase-speed"), {}},
            {note(2, 60), QStringLiteral("section-next"), {}},
            {std::nullopt, QStringLiteral("section-previous"), {}},
            {control(0, 7), QString::fromLatin1(MIDI_SPEED_ACTION), {}}};
}

// An input on a fake source listening on "Pedal", with a manager that notes what it runs.
struct Rig
{
    // The order of the members matters. The input is built from the source and the manager from
    // the input, and runs is declared before the manager so that it outlives the callbacks writing
    // to it. Those callbacks hold this, so a Rig has to stay where it was built.
    std::shared_ptr<FakeMidiSource> source = std::make_shared<FakeMidiSource>();
    // The short interval lets several checks of the ports fall within the 30 ms waits of the tests
    // below.
    MidiInput input{source, std::chrono::milliseconds(5)};
    QStringList runs;
    MidiManager manager{input, [this](const QString &action) { runs << action; },
                        [this](double speed) { runs << QStringLiteral("speed %1").arg(speed, 0, 'f', 2); },
                        [] { return std::pair(kSlowest, kFastest); }};

    Rig()
    {
        // The wanted port comes second, so an input that simply took the first one listed would
        // not pass.
        source->present = {QStringLiteral("Midi Through:Midi Through Port-0 14:0"), QStringLiteral("Pedal:Pedal MIDI 1 24:0")};
        manager.updateMapping(sampleMapping());
    }
};

// Maps 0 to 127 linearly onto the speed range, in the same text form as Rig's speed callback. For
// 64 that is 10 + 190 * 64 / 127, or "speed 105.75".
QString speedText(int value)
{
    return QStringLiteral("speed %1").arg(kSlowest + (kFastest - kSlowest) * value / 127.0, 0, 'f', 2);
}

} // namespace

class TestMidi : public QObject
{
    Q_OBJECT
private slots:
    void onlyNotesAndControllersAreUnderstood_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("understood");
        // The kind travels as an int, which needs no meta-type registration, and is cast back
        // before comparing.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("value");
        QTest::newRow("note on") << QByteArray("\x90\x3c\x64", 3) << true << int(Kind::NoteOn) << 0 << 60 << 100;
        // The explicit length keeps the zero byte, which would otherwise end the string. Velocity
        // 0 makes a note-on count as a note-off, and the low half of 0x95 gives channel 5.
        QTest::newRow("note on, velocity 0") << QByteArray("\x95\x3c\x00", 3) << true << int(Kind::NoteOff) << 5 << 60 << 0;
        QTest::newRow("note off") << QByteArray("\x80\x3c\x40", 3) << true << int(Kind::NoteOff) << 0 << 60 << 64;
        QTest::newRow("controller, channel 16") << QByteArray("\xbf\x40\x7f", 3) << true << int(Kind::ControlChange) << 15 << 64 << 127;
        // In the rows that are not understood the last four cells are fillers: a row needs a value
        // for every column, but the test returns before reading them.
        QTest::newRow("pitch bend") << QByteArray("\xe0\x00\x40", 3) << false << 0 << 0 << 0 << 0;
        QTest::newRow("program change") << QByteArray("\xc0\x05", 2) << false << 0 << 0 << 0 << 0;
        QTest::newRow("sysex") << QByteArray("\xf0\x7e\x7f\xf7", 4) << false << 0 << 0 << 0 << 0;
        // This has the length of a note message, so checking the length alone would let it
        // through; the status byte has to decide.
        QTest::newRow("sysex of three bytes") << QByteArray("\xf0\x01\xf7", 3) << false << 0 << 0 << 0 << 0;
        QTest::newRow("clock") << QByteArray("\xf8", 1) << false << 0 << 0 << 0 << 0;
        QTest::newRow("running status, no status byte") << QByteArray("\x3c\x64", 2) << false << 0 << 0 << 0 << 0;
        // Again three bytes, but 0x3c is below 0x80 and so is no status byte. The decoder keeps no
        // earlier status to fall back on.
        QTest::newRow("running status, three data bytes") << QByteArray("\x3c\x64\x3d", 3) << false << 0 << 0 << 0 << 0;
        QTest::newRow("data byte over 127") << QByteArray("\x90\x80\x64", 3) << false << 0 << 0 << 0 << 0;
        QTest::newRow("too short") << QByteArray("\x90\x3c", 2) << false << 0 << 0 << 0 << 0;
        // The decoder takes exactly one message per call; it does not return the first of several.
        QTest::newRow("two messages at once") << QByteArray("\x90\x3c\x64\x90\x3d\x64", 6) << false << 0 << 0 << 0 << 0;
        QTest::newRow("nothing") << QByteArray() << false << 0 << 0 << 0 << 0;
    }

    void onlyNotesAndControllersAreUnderstood()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, understood);
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        // Empty input is passed as a null pointer with size 0, so the decoder has to check the
        // size before it reads a byte.
        const std::optional<MidiMessage> message = decodeMidiMessage(bytes.isEmpty() ? nullptr : data, size_t(bytes.size()));
        QCOMPARE(message.has_value(), understood);
        if (!understood)
            return;
        QFETCH(int, kind);
        QFETCH(int, channel);
        QFETCH(int, number);
        QFETCH(int, value);
        // The extra parentheses keep the preprocessor from splitting the braced value at its
        // commas into more macro arguments.
        QCOMPARE(*message, (MidiMessage{Kind(kind), channel, number, value}));
    }

    void portNamesAreMatchedWithoutTheirNumbers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::newRow("ALSA numbers") << "Pedal:Pedal MIDI 1 24:0"
                                      << "Pedal:Pedal MIDI 1";
        QTest::newRow("no numbers") << "Pedal"
                                    << "Pedal";
        QTest::newRow("a number inside") << "X-Touch 2:1 Mini"
                                         << "X-Touch 2:1 Mini";
    }

    void portNamesAreMatchedWithoutTheirNumbers()
    {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QCOMPARE(midiPortBaseName(name), base);
    }

    // Messages in order, and what the manager ran for them: actions by name, speeds set.
    void messagesRunTheirAssignments_data()
    {
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QStringList>("runs");
        const auto bytes = [](std::initializer_list<unsigned char> list) {
            return QByteArray(reinterpret_cast<const char *>(std::data(list)), qsizetype(list.size()));
        };
        QTest::newRow("note to action") << QList{bytes({0x90, 60, 100})} << QStringList{"toggle-play"};
        QTest::newRow("note off does nothing") << QList{bytes({0x80, 60, 64}), bytes({0x90, 60, 0})} << QStringList{};
        QTest::newRow("note on another channel") << QList{bytes({0x91, 60, 100})} << QStringList{};
        QTest::newRow("same note, the channel it was assigned on") << QList{bytes({0x92, 60, 100})} << QStringList{"section-next"};
        QTest::newRow("unassigned note") << QList{bytes({0x90, 61, 100})} << QStringList{};
        QTest::newRow("unassigned controller") << QList{bytes({0xB0, 1, 127})} << QStringList{};
        QTest::newRow("controller pressed and released")
            << QList{bytes({0xB0, 64, 127}), bytes({0xB0, 64, 0})} << QStringList{"increase-speed"};
        QTest::newRow("controller pressed twice") << QList{bytes({0xB0, 64, 127}), bytes({0xB0, 64, 0}), bytes({0xB0, 64, 127})}
                                                  << QStringList{"increase-speed", "increase-speed"};
        QTest::newRow("controller held, or swept in the upper half")
            << QList{bytes({0xB0, 64, 64}), bytes({0xB0, 64, 100}), bytes({0xB0, 64, 127})} << QStringList{"increase-speed"};
        QTest::newRow("controller in the lower half") << QList{bytes({0xB0, 64, 63})} << QStringList{};
        QTest::newRow("controller on another channel") << QList{bytes({0xB1, 64, 127})} << QStringList{};
        QTest::newRow("fader at 0, 64, 127") << QList{bytes({0xB0, 7, 0}), bytes({0xB0, 7, 64}), bytes({0xB0, 7, 127})}
                                             << QStringList{speedText(0), speedText(64), speedText(127)};
        QTest::newRow("fader repeating a value")
            << QList{bytes({0xB0, 7, 64}), bytes({0xB0, 7, 64}), bytes({0xB0, 7, 0})} << QStringList{speedText(64), speedText(0)};
        QTest::newRow("fader's number as a note") << QList{bytes({0x90, 7, 100})} << QStringList{};
        QTest::newRow("sysex between notes") << QList{bytes({0x90, 60, 100}), bytes({0xF0, 60, 0xF7}), bytes({0x90, 60, 100})}
                                             << QStringList{"toggle-play", "toggle-play"};
    }

    void messagesRunTheirAssignments()
    {
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QStringList, runs);
        Rig rig;
        rig.input.start(QStringLiteral("Pedal:Pedal MIDI 1 24:0"));
        QVERIFY(rig.input.isRunning());
        for (const QByteArray &message : messages)
            rig.source->send(std::vector<unsigned char>(message.begin(), message.end()));
        QCOMPARE(rig.runs, runs);
        // The expected speeds come from speedText, so its two ends are checked against fixed text
        // as well.
        QCOMPARE(speedText(0), QStringLiteral("speed 10.00"));
        QCOMPARE(speedText(127), QStringLiteral("speed 200.00"));
    }

    void assignmentsRefuseConflictsAndUnfitTriggers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<std::optional<MidiTrigger>>("trigger");
        QTest::addColumn<MidiAssignment>("result");
        QTest::newRow("a free note") << "section-previous" << std::optional(note(0, 62)) << MidiAssignment::Assigned;
        QTest::newRow("another action's note") << "section-previous" << std::optional(note(0, 60)) << MidiAssignment::Conflict;
        QTest::newRow("another action's controller") << "section-previous" << std::optional(control(0, 7)) << MidiAssignment::Conflict;
        // A conflict needs the same kind, channel and number. Note 60 is taken on channels 0 and
        // 2, so channel 1 is free.
        QTest::newRow("that note on another channel") << "section-previous" << std::optional(note(1, 60)) << MidiAssignment::Assigned;
        // An action does not conflict with itself, so choosing its present trigger again succeeds.
        QTest::newRow("the action's own note again") << "toggle-play" << std::optional(note(0, 60)) << MidiAssignment::Assigned;
        // The note is free, so the refusal comes from its kind: the speed action needs a
        // controller, which has a range of values.
        QTest::newRow("a note as the fader") << MIDI_SPEED_ACTION << std::optional(note(0, 62)) << MidiAssignment::Unfit;
        QTest::newRow("a controller as the fader") << MIDI_SPEED_ACTION << std::optional(control(3, 1)) << MidiAssignment::Assigned;
        // The cell has to have exactly the column's type, so the empty trigger is spelled out as
        // an optional instead of std::nullopt.
        QTest::newRow("cleared") << "toggle-play" << std::optional<MidiTrigger>() << MidiAssignment::Cleared;
        QTest::newRow("unknown action") << "fly" << std::optional(note(0, 62)) << MidiAssignment::UnknownAction;
    }

    void assignmentsRefuseConflictsAndUnfitTriggers()
    {
        QFETCH(QString, action);
        QFETCH(std::optional<MidiTrigger>, trigger);
        QFETCH(MidiAssignment, result);
        CustomMidiMapping mapping = sampleMapping();
        QCOMPARE(assignMidiTrigger(mapping, action, trigger), result);
        // The expected mapping starts as a fresh sample and is changed just for the successful
        // results, so a refused assignment has to leave every row as it was.
        CustomMidiMapping expected = sampleMapping();
        if (result == MidiAssignment::Assigned || result == MidiAssignment::Cleared) {
            for (MidiMapping &entry : expected) {
                if (entry.action == action)
                    entry.trigger = trigger;
            }
        }
        QCOMPARE(mapping, expected);
    }

    // The fader's row passes over notes and note-offs and takes the first controller, once;
    // meanwhile no message runs its action.
    void aListeningRowTakesTheNextFittingMessageOnce()
    {
        Rig rig;
        MidiLearner learner(rig.input);
        QList<MidiTrigger> taken;
        const auto take = [&](const MidiTrigger &trigger) { taken << trigger; };
        // Listening is refused while the input is not running, since no message could arrive to
        // end it.
        QVERIFY(!learner.listen(QString::fromLatin1(MIDI_SPEED_ACTION), take));
        QVERIFY(!learner.isListening());

        rig.input.start(QStringLiteral("Pedal:Pedal MIDI 1 24:0"));
        // The spy is created after the refused attempt, so the count of 2 below stands for one
        // start and one end of listening.
        QSignalSpy listening(&learner, &MidiLearner::listeningChanged);
        QVERIFY(learner.listen(QString::fromLatin1(MIDI_SPEED_ACTION), take));
        QVERIFY(learner.isListening());
        rig.source->note(0, 40, 100);
        rig.source->note(0, 40, 0);
        rig.source->note(0, 60, 100); // assigned to an action, which does not run meanwhile
        QVERIFY(taken.isEmpty());
        QVERIFY(rig.runs.isEmpty());
        // The value 30 would be too low to run an action, but for learning the trigger the value
        // does not matter.
        rig.source->control(4, 11, 30);
        QCOMPARE(taken, QList{control(4, 11)});
        QVERIFY(!learner.isListening());
        QCOMPARE(listening.count(), 2);
        // Listening ended with the first controller, so this one is not taken, and the note after
        // it runs its action again.
        rig.source->control(4, 12, 30);
        rig.source->note(0, 60, 100);
        QCOMPARE(taken.size(), 1);
        QCOMPARE(rig.runs, QStringList{"toggle-play"});

        QVERIFY(learner.listen(QStringLiteral("toggle-play"), take));
        rig.source->note(9, 36, 1);
        QCOMPARE(taken.last(), note(9, 36));

        // Stopping the input has to end listening too, or the row would wait for a message that
        // cannot come.
        QVERIFY(learner.listen(QStringLiteral("toggle-play"), take));
        rig.input.stop();
        QVERIFY(!learner.isListening());
    }

    // Each way of not getting the port is told, tried again at every check and left behind
    // once the port opens.
    void aPortThatCannotBeHadIsTriedAgainUntilItOpens_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("error");
        QTest::newRow("not plugged in") << "Keys"
                                        << "missing"
                                        << "";
        QTest::newRow("held by another program") << "Pedal:Pedal MIDI 1 24:0"
                                                 << "openFailed"
                                                 << "Device or resource busy";
        QTest::newRow("no sequencer") << "Pedal:Pedal MIDI 1 24:0"
                                      << "unavailable"
                                      << "No sequencer";
    }

    void aPortThatCannotBeHadIsTriedAgainUntilItOpens()
    {
        QFETCH(QString, wanted);
        QFETCH(QString, problem);
        QFETCH(QString, error);
        Rig rig;
        // The refusal is set for all rows but matters for the one that finds the port and cannot
        // open it. "Keys" is not listed at all, and the third row switches the whole source off.
        rig.source->refusing = {QStringLiteral("Pedal:Pedal MIDI 1 24:0")};
        rig.source->available = problem != QLatin1String("unavailable");
        rig.input.start(wanted);
        QVERIFY(!rig.input.isRunning());
        QVERIFY(rig.input.problem() != MidiInput::Problem::None);
        QCOMPARE(rig.input.problemName(), problem);
        QCOMPARE(rig.input.error(), error);
        // While nothing is open, port() gives the name asked for; once open, it gives the name of
        // the port really taken.
        QCOMPARE(rig.input.port(), wanted);
        rig.source->send({0x90, 60, 100});
        QVERIFY(rig.runs.isEmpty());

        const int opens = rig.source->opens;
        QTest::qWait(30);
        QCOMPARE(rig.input.problemName(), problem);
        // Only here does a retry show as another call to open. In the other rows there is no port
        // to open, so the count says nothing.
        if (problem == QLatin1String("openFailed"))
            QVERIFY(rig.source->opens > opens);
        // All three obstacles are removed whatever the row, so one ending serves them all. Start
        // is not called again: the input has to recover through its own checks.
        rig.source->available = true;
        rig.source->refusing.clear();
        rig.source->present << wanted;
        QTRY_VERIFY(rig.input.isRunning());
        QCOMPARE(rig.input.problemName(), QString());
        QCOMPARE(rig.input.error(), QString());
        QCOMPARE(rig.source->opened, wanted);
        rig.source->note(0, 60, 100);
        QCOMPARE(rig.runs, QStringList{"toggle-play"});
    }

    // A pedal pulled out and plugged in again (ALSA gives it new numbers), and a driver
    // failure: listening stops, is told, and starts again by itself.
    void aPortThatGoesAwayIsTakenAgainWhenItIsBack()
    {
        Rig rig;
        QSignalSpy status(&rig.input, &MidiInput::statusChanged);
        QSignalSpy ports(&rig.input, &MidiInput::portsChanged);
        // The saved name ends in 20:0 while the port present ends in 24:0, so it is found by its
        // name without the numbers.
        rig.input.start(QStringLiteral("Pedal:Pedal MIDI 1 20:0"));
        QVERIFY(rig.input.isRunning());
        QCOMPARE(rig.input.port(), QStringLiteral("Pedal:Pedal MIDI 1 24:0"));
        QCOMPARE(rig.input.ports().size(), 2);

        rig.source->unplug(QStringLiteral("Pedal:Pedal MIDI 1 24:0"));
        // The loss shows up after a check rather than at once, so this waits; the macro keeps the
        // event loop running meanwhile.
        QTRY_COMPARE(rig.input.problemName(), QStringLiteral("gone"));
        QVERIFY(!rig.input.isRunning());
        QCOMPARE(rig.input.ports(), QStringList{"Midi Through:Midi Through Port-0 14:0"});
        // Further checks that still find no pedal must keep the problem as "gone" rather than turn
        // it into "missing".
        QTest::qWait(30);
        QCOMPARE(rig.input.problemName(), QStringLiteral("gone"));

        rig.source->present << QStringLiteral("Pedal:Pedal MIDI 1 28:0");
        QTRY_VERIFY(rig.input.isRunning());
        QCOMPARE(rig.input.port(), QStringLiteral("Pedal:Pedal MIDI 1 28:0"));
        rig.source->control(0, 64, 127);
        QCOMPARE(rig.runs, QStringList{"increase-speed"});

        // A driver failure is reported within the call. The checks that follow must come before
        // the event loop runs again, because the port is still present and the next check reopens
        // it.
        rig.source->breakDown(QStringLiteral("Input/output error"));
        QCOMPARE(rig.input.problemName(), QStringLiteral("failed"));
        QCOMPARE(rig.input.error(), QStringLiteral("Input/output error"));
        QVERIFY(!rig.input.isRunning());
        QTRY_VERIFY(rig.input.isRunning());
        // The list changed at least twice: when the pedal left and when it returned under new
        // numbers.
        QVERIFY(ports.count() >= 2);

        const int changes = status.count();
        // Stopping on purpose differs from losing the port: it forgets the wanted name, reports
        // one change of status and ends the retries, which the unchanged count of opens confirms
        // after the wait.
        rig.input.stop();
        QVERIFY(rig.source->opened.isEmpty());
        QCOMPARE(rig.input.port(), QString());
        QCOMPARE(status.count(), changes + 1);
        const int opens = rig.source->opens;
        QTest::qWait(30);
        QCOMPARE(rig.source->opens, opens);
        rig.source->note(0, 60, 100);
        QCOMPARE(rig.runs, QStringList{"increase-speed"});
    }

    // Without an ALSA sequencer (no /dev/snd/seq) RtMidi cannot start: that is told, and
    // nothing is listed or opened. With one, at least the ports listed open.
    void theRtMidiSourceSaysWhatTheSystemOffers()
    {
        auto source = std::make_shared<RtMidiSource>();
        MidiInput input(source);
        input.start(QStringLiteral("Pedal"));
        // The device file decides which half applies, so the test passes on build machines without
        // sound as well as on desktops.
        if (!QFileInfo::exists(QStringLiteral("/dev/snd/seq"))) {
            QVERIFY(!source->isAvailable());
            QVERIFY(!source->lastError().isEmpty());
            QVERIFY(source->ports().isEmpty());
            QVERIFY(!source->open(QStringLiteral("Pedal")));
            QCOMPARE(input.problemName(), QStringLiteral("unavailable"));
            QCOMPARE(input.error(), source->lastError());
            return;
        }
        QVERIFY(source->isAvailable());
        QVERIFY(!source->open(QStringLiteral("No port has this name")));
        QVERIFY(!source->lastError().isEmpty());
        // Ports are opened in turn with no close in between, so open has to cope with a port that
        // is still open. With no ports listed the loop has nothing to do.
        for (const QString &port : source->ports())
            QVERIFY2(source->open(port), qPrintable(port + QLatin1String(": ") + source->lastError()));
        source->close();
    }
};

// Provides a QCoreApplication, whose event loop the waits need, without requiring a display. The
// moc include below is needed because a class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestMidi)

#include "test_midi.moc"
