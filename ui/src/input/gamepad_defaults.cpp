/*
 * Builds the gamepad mapping in two steps: entries without button or description from the hotkey
 * table, then descriptions filled in by the same function that relabels an existing mapping.
 */
#include "input/gamepad_defaults.h"

#include "input/hotkey_defaults.h"

namespace vellumora::ui {

CustomGamepadMapping DEFAULT_GAMEPAD_MAPPINGS()
{
    CustomGamepadMapping mapping;
    for (const HotkeyActionInfo &info : DEFAULT_HOTKEYS())
        mapping.push_back({std::nullopt, info.action, QString()});
    return mapping;
}

CustomGamepadMapping createDefaultGamepadMapping(const Translator &translator)
{
    return updateDescriptionsInGamepadMapping(DEFAULT_GAMEPAD_MAPPINGS(), translator);
}

CustomGamepadMapping updateDescriptionsInGamepadMapping(const CustomGamepadMapping &mapping, const Translator &translator)
{
    // Works on a copy, so button assignments carry over and the caller's mapping stays unchanged.
    CustomGamepadMapping updated = mapping;
    for (GamepadMapping &entry : updated)
        entry.description = getLocalizedDescription(entry.action, translator);
    return updated;
}

} // namespace vellumora::ui
