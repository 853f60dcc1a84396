#pragma once

#include "midi/midi_mapping.h"

#include <QJsonObject>
#include <QVariant>

namespace vellumora::ui {

class Translator;

// Assignments are kept as {action: {kind: "note" | "control", channel: 0-15, number: 0-127}}.
// Anything else (a wrong type, a number out of range, an unknown kind) reads as nothing
// assigned, and so does a trigger an earlier row already has.
CustomMidiMapping readMidiMappings(const QJsonObject &stored, const Translator &translator);
QJsonObject writeMidiMappings(const CustomMidiMapping &mapping);

// The same record for QML, where a trigger with nothing assigned is null.
std::optional<MidiTrigger> midiTriggerFromVariant(const QVariant &trigger);
QVariantMap midiTriggerForQml(const MidiTrigger &trigger);
QVariantList midiMappingsForQml(const CustomMidiMapping &mapping);

} // namespace vellumora::ui
