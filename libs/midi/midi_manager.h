#pragma once

#include "midi/midi_input.h"
#include "midi/midi_mapping.h"

#include <QObject>

#include <functional>
#include <map>
#include <utility>

namespace vellumora::ui {

// Runs what the assignments give the messages of an input: the first record, in map order,
// with the message's note or controller on its channel. A controller on the speed record
// sets the speed from its value; on any other record it runs the action when it is pressed
// (see MIDI_CONTROL_PRESSED). Note-offs and unassigned messages do nothing.
class MidiManager : public QObject
{
    Q_OBJECT
public:
    using ActionRunner = std::function<void(const QString &action)>;
    using SpeedRunner = std::function<void(double speed)>;
    // The lowest and highest speed the user allows, read at each fader move.
    using SpeedLimits = std::function<std::pair<double, double>()>;

    MidiManager(MidiInput &input, ActionRunner runAction, SpeedRunner setSpeed, SpeedLimits limits, QObject *parent = nullptr);
    ~MidiManager() override;

    void updateMapping(const CustomMidiMapping &mapping);
    const CustomMidiMapping &mapping() const { return m_mapping; }

private:
    void dispatch(const MidiMessage &message);

    ActionRunner m_runAction;
    SpeedRunner m_setSpeed;
    SpeedLimits m_limits;
    CustomMidiMapping m_mapping;
    // The last value of every controller by channel and number, to find presses.
    std::map<std::pair<int, int>, int> m_controls;
    MidiInput::Unsubscribe m_unsubscribe;
};

} // namespace vellumora::ui
