/*
 * Holds the rules for which trigger a message gives, which action may have it, and how a fader
 * position becomes a speed. assignMidiTrigger() combines the fit and owner checks before it
 * changes a record; the functions keep no state of their own.
 */
#include "midi/midi_mapping.h"

#include <algorithm>

namespace vellumora::ui {

std::optional<MidiTrigger> midiTriggerOf(const MidiMessage &message)
{
    switch (message.kind) {
    case MidiMessage::Kind::NoteOn:
        return MidiTrigger{MidiTrigger::Kind::Note, message.channel, message.number};
    case MidiMessage::Kind::ControlChange:
        return MidiTrigger{MidiTrigger::Kind::Control, message.channel, message.number};
    case MidiMessage::Kind::NoteOff:
        break;
    }
    return std::nullopt;
}

bool midiTriggerFits(const QString &action, const MidiTrigger &trigger)
{
    return action != QLatin1String(MIDI_SPEED_ACTION) || trigger.kind == MidiTrigger::Kind::Control;
}

const MidiMapping *midiTriggerOwner(const CustomMidiMapping &mapping, const MidiTrigger &trigger, const QString &exceptAction)
{
    // A record with no trigger compares unequal here, so unassigned rows are not owners.
    const auto found = std::find_if(mapping.begin(), mapping.end(),
                                    [&](const MidiMapping &entry) { return entry.action != exceptAction && entry.trigger == trigger; });
    // Points into the mapping's own storage, so it is good until the vector changes.
    return found == mapping.end() ? nullptr : &*found;
}

MidiAssignment assignMidiTrigger(CustomMidiMapping &mapping, const QString &action, const std::optional<MidiTrigger> &trigger)
{
    const auto record = std::find_if(mapping.begin(), mapping.end(), [&](const MidiMapping &entry) { return entry.action == action; });
    if (record == mapping.end())
        return MidiAssignment::UnknownAction;
    if (trigger && !midiTriggerFits(action, *trigger))
        return MidiAssignment::Unfit;
    // The action's own record is exempt: giving it the trigger it already has is Assigned, not
    // Conflict.
    if (trigger && midiTriggerOwner(mapping, *trigger, action))
        return MidiAssignment::Conflict;
    record->trigger = trigger;
    return trigger ? MidiAssignment::Assigned : MidiAssignment::Cleared;
}

double midiFaderSpeed(int value, double minimum, double maximum)
{
    // The cast comes before the division, as whole numbers would give 0 below 127. With limits 0
    // and 254, value 64 gives 128.
    const double share = double(std::clamp(value, 0, MIDI_VALUE_MAX)) / MIDI_VALUE_MAX;
    return minimum + (maximum - minimum) * share;
}

} // namespace vellumora::ui
