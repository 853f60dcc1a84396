/*
 * Builds the starting MIDI mapping, one unassigned entry per action with its translated label.
 */
#include "input/midi_defaults.h"

#include "input/hotkey_defaults.h"
#include "i18n/translator.h"

namespace vellumora::ui {

CustomMidiMapping createDefaultMidiMapping(const Translator &translator)
{
    CustomMidiMapping mapping;
    for (const HotkeyActionInfo &info : ALL_ACTIONS())
        mapping.push_back({std::nullopt, info.action, translator.t(info.labelKey)});
    // The speed fader is added separately because the loop covers only the action tables.
    mapping.push_back({std::nullopt, QString::fromLatin1(MIDI_SPEED_ACTION), translator.t(QStringLiteral("settings.midiSpeed"))});
    return mapping;
}

} // namespace vellumora::ui
