/*
 * Waits for a MIDI message that fits an action and hands its trigger to a callback once. listen()
 * takes a capture on the input; a fitting message, stop() or the input no longer running ends it.
 */
#include "midi/midi_learner.h"

#include <QDebug>

namespace vellumora::ui {

MidiLearner::MidiLearner(MidiInput &input, QObject *parent) : QObject(parent), m_input(input)
{
    connect(&input, &MidiInput::statusChanged, this, [this] {
        if (!m_input.isRunning())
            stop();
    });
}

MidiLearner::~MidiLearner()
{
    if (m_unsubscribe)
        m_unsubscribe();
}

bool MidiLearner::listen(const QString &action, Learned learned)
{
    if (!m_input.isRunning())
        return false;
    // Ended first, since overwriting the handle would leave the old capture in the input.
    if (m_unsubscribe)
        m_unsubscribe();
    m_unsubscribe = m_input.capture([this, action, learned = std::move(learned)](const MidiMessage &message) {
        const std::optional<MidiTrigger> trigger = midiTriggerOf(message);
        if (!trigger || !midiTriggerFits(action, *trigger))
            return;
        qInfo().noquote() << "MIDI" << (trigger->kind == MidiTrigger::Kind::Note ? "note" : "controller") << trigger->number << "on channel"
                          << trigger->channel + 1 << "taken for" << action;
        const Learned done = learned; // stopping drops the callback that holds it
        // Stops before calling back, so that the callback may call listen() again without that
        // being undone.
        stop();
        done(*trigger);
    });
    emit listeningChanged();
    return true;
}

void MidiLearner::stop()
{
    if (!m_unsubscribe)
        return;
    const MidiInput::Unsubscribe unsubscribe = std::move(m_unsubscribe);
    // Emptied before the signal, so a handler that calls stop() returns at once.
    m_unsubscribe = nullptr;
    unsubscribe();
    emit listeningChanged();
}

} // namespace vellumora::ui
