/*
 * Turns messages of a MIDI input into action runs and speed changes. The constructor subscribes
 * dispatch() to the input and the destructor ends that subscription. dispatch() reduces a message
 * to a trigger, notes a controller's value in m_controls, and then looks the trigger up in
 * m_mapping, which updateMapping() replaces whole.
 */
#include "midi/midi_manager.h"

#include <QDebug>

#include <algorithm>

namespace vellumora::ui {

MidiManager::MidiManager(MidiInput &input, ActionRunner runAction, SpeedRunner setSpeed, SpeedLimits limits, QObject *parent)
      : QObject(parent), m_runAction(std::move(runAction)), m_setSpeed(std::move(setSpeed)), m_limits(std::move(limits))
{
    m_unsubscribe = input.onMessage([this](const MidiMessage &message) { dispatch(message); });
}

MidiManager::~MidiManager()
{
    // The listener captured this, so it has to go before the members dispatch() uses are
    // destroyed.
    m_unsubscribe();
}

void MidiManager::updateMapping(const CustomMidiMapping &mapping)
{
    m_mapping = mapping;
}

void MidiManager::dispatch(const MidiMessage &message)
{
    const std::optional<MidiTrigger> trigger = midiTriggerOf(message);
    if (!trigger)
        return;
    const bool control = trigger->kind == MidiTrigger::Kind::Control;
    int previous = 0;
    bool repeated = false;
    if (control) {
        // Recorded before the lookup, so values of unassigned controllers count too. A controller
        // not seen before starts from 0: a first value of 100 is a press.
        const auto [last, first] = m_controls.try_emplace({message.channel, message.number}, 0);
        previous = last->second;
        // A first value of 0 is no repeat, so it still sets the speed.
        repeated = !first && previous == message.value;
        last->second = message.value;
    }
    const auto record
        = std::find_if(m_mapping.begin(), m_mapping.end(), [&](const MidiMapping &entry) { return entry.trigger == trigger; });
    if (record == m_mapping.end())
        return;
    // Copies: a handler may replace the mapping while it runs.
    const QString action = record->action;
    if (action == QLatin1String(MIDI_SPEED_ACTION)) {
        // Every speed set is stored: a fader repeating its value stores nothing new.
        if (control && !repeated && m_setSpeed && m_limits) {
            const auto [minimum, maximum] = m_limits();
            m_setSpeed(midiFaderSpeed(message.value, minimum, maximum));
        }
        return;
    }
    // The values 20, 70, 90, 10, 64 run the action at 70 and at 64.
    if (control && (message.value < MIDI_CONTROL_PRESSED || previous >= MIDI_CONTROL_PRESSED))
        return;
    qInfo().noquote() << QStringLiteral("MIDI %1 %2 on channel %3 runs %4")
                             .arg(control ? QStringLiteral("controller") : QStringLiteral("note"))
                             .arg(message.number)
                             .arg(message.channel + 1)
                             .arg(action);
    if (m_runAction)
        m_runAction(action);
}

} // namespace vellumora::ui
