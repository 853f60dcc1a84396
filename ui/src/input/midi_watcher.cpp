/*
 * Hands listen and stop requests to a learner that exists only once the component is complete, and
 * turns the trigger it learns into a map for QML.
 */
#include "input/midi_watcher.h"

#include "core/ui_services.h"
#include "input/midi_record.h"

namespace vellumora::ui {

MidiWatcher::MidiWatcher(QObject *parent) : QObject(parent) {}

MidiWatcher::~MidiWatcher() = default;

void MidiWatcher::componentComplete()
{
    m_learner = std::make_unique<MidiLearner>(*UiServices::of(this)->midiInput());
    connect(m_learner.get(), &MidiLearner::listeningChanged, this, &MidiWatcher::listeningChanged);
}

bool MidiWatcher::listen(const QString &action)
{
    // Until componentComplete() has run there is no learner, so nothing can listen.
    if (!m_learner)
        return false;
    return m_learner->listen(action, [this](const MidiTrigger &trigger) { emit taken(midiTriggerForQml(trigger)); });
}

void MidiWatcher::stopListening()
{
    if (m_learner)
        m_learner->stop();
}

} // namespace vellumora::ui
