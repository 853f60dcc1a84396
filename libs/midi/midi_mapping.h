#pragma once

#include "midi/midi_message.h"

#include <QString>

#include <optional>
#include <vector>

namespace vellumora::ui {

// What an assignment answers to: a note's note-on or a controller, on the one channel it
// was learned on, so two devices on different channels can share note numbers.
struct MidiTrigger
{
    enum class Kind { Note, Control };

    Kind kind = Kind::Note;
    int channel = 0;
    int number = 0;

    friend bool operator==(const MidiTrigger &, const MidiTrigger &) = default;
};

// The row whose controller drives the scroll speed rather than running an action.
inline constexpr auto MIDI_SPEED_ACTION = "speed";
// A controller runs its action when it rises from the lower half into the upper half of its
// range: a pedal's press, not its release.
inline constexpr int MIDI_CONTROL_PRESSED = 64;
inline constexpr int MIDI_VALUE_MAX = 127;

struct MidiMapping
{
    std::optional<MidiTrigger> trigger; // nullopt: nothing assigned
    QString action;
    QString description;

    friend bool operator==(const MidiMapping &, const MidiMapping &) = default;
};

// Insertion-ordered, one record per action.
using CustomMidiMapping = std::vector<MidiMapping>;

// The trigger a message gives a listening row: note-ons and controllers; note-offs none.
std::optional<MidiTrigger> midiTriggerOf(const MidiMessage &message);
// The speed row takes controllers only: a note has no position to follow.
bool midiTriggerFits(const QString &action, const MidiTrigger &trigger);
// The record other than the given action's that already has the trigger, or null.
const MidiMapping *midiTriggerOwner(const CustomMidiMapping &mapping, const MidiTrigger &trigger, const QString &exceptAction);
enum class MidiAssignment { Assigned, Cleared, Conflict, Unfit, UnknownAction };
// Gives the action's record the trigger, or takes it away with nullopt. A trigger another
// action has is refused, as is a note for the speed record; the mapping is then unchanged.
MidiAssignment assignMidiTrigger(CustomMidiMapping &mapping, const QString &action, const std::optional<MidiTrigger> &trigger);
// A controller value 0-127 spread evenly over the speed limits.
double midiFaderSpeed(int value, double minimum, double maximum);

} // namespace vellumora::ui
