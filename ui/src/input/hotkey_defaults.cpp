/*
 * Holds the action tables and derives default bindings and descriptions from them. The joined
 * table is built from the two others, so a lookup by name covers both, while the default keyboard
 * mapping takes only the first. Each table is built on first use and then lives for the rest of
 * the program, which is what lets callers keep references and pointers into it.
 */
#include "input/hotkey_defaults.h"

#include "i18n/translator.h"

#include <algorithm>

namespace vellumora::ui {

const QList<HotkeyActionInfo> &DEFAULT_HOTKEYS()
{
    // Key names must be spelled as HotkeyManager::keyValue returns them, apart from letter case:
    // the up arrow matches "ArrowUp", and an entry "Up" would never match a press.
    static const QList<HotkeyActionInfo> table = {
        {"toggle-play", " ", "hotkeys.playPause"},
        {"step-up", "ArrowUp", "hotkeys.rewindLine"},
        {"step-down", "ArrowDown", "hotkeys.forwardLine"},
        {"step-up-5", "PageUp", "hotkeys.rewind5Lines"},
        {"step-down-5", "PageDown", "hotkeys.forward5Lines"},
        {"go-home", "Home", "hotkeys.home"},
        {"go-end", "End", "hotkeys.end"},
        {"speed-down", "ArrowLeft", "hotkeys.speedDown"},
        {"speed-up", "ArrowRight", "hotkeys.speedUp"},
        {"font-up", "+", "hotkeys.fontSizeUp"},
        {"font-down", "-", "hotkeys.fontSizeDown"},
        {"mirror-h", "h", "hotkeys.mirrorHorizontal"},
        {"mirror-v", "v", "hotkeys.mirrorVertical"},
        {"open-editor", "e", "hotkeys.openEditor"},
        {"open-settings", "s", "hotkeys.openSettings"},
        {"open-file", "f", "hotkeys.openFile"},
        {"close-modal", "Escape", "common.close"},
        {"align-left", "1", "toolbar.alignLeft"},
        {"align-center", "2", "toolbar.alignCenter"},
        {"align-right", "3", "toolbar.alignRight"},
    };
    return table;
}

const QList<HotkeyActionInfo> &PRESENTER_ACTIONS()
{
    // An empty key gives an empty combination, which HotkeyManager leaves out of its lookup.
    static const QList<HotkeyActionInfo> table = {
        {"section-previous", "", "hotkeys.previousSection"}, {"section-next", "", "hotkeys.nextSection"},
        {"talent-display", "t", "hotkeys.talentDisplay"},    {"voice-follow", "", "hotkeys.voiceFollow"},
        {"toggle-fullscreen", "F11", "hotkeys.fullscreen"},  {"open-actions", "m", "hotkeys.openActions"},
    };
    return table;
}

const QList<HotkeyActionInfo> &ALL_ACTIONS()
{
    static const QList<HotkeyActionInfo> table = DEFAULT_HOTKEYS() + PRESENTER_ACTIONS();
    return table;
}

const HotkeyActionInfo *findActionInfo(const QString &action)
{
    const QList<HotkeyActionInfo> &table = ALL_ACTIONS();
    const auto found = std::find_if(table.begin(), table.end(), [&](const HotkeyActionInfo &info) { return info.action == action; });
    return found == table.end() ? nullptr : &*found;
}

bool isPresenterAction(const QString &action)
{
    return std::any_of(PRESENTER_ACTIONS().begin(), PRESENTER_ACTIONS().end(),
                       [&](const HotkeyActionInfo &info) { return info.action == action; });
}

QString getLocalizedDescription(const QString &action, const Translator &translator)
{
    const HotkeyActionInfo *info = findActionInfo(action);
    // An unknown action falls back to its own name as the description.
    return info ? translator.t(info->labelKey) : action;
}

CustomHotkeyMapping createDefaultMapping(const Translator &translator)
{
    CustomHotkeyMapping mapping;
    // The fields are key, Ctrl, Alt, Shift, action and description; no default uses a modifier, so
    // "toggle-play" starts as a bare space.
    for (const HotkeyActionInfo &info : DEFAULT_HOTKEYS())
        mapping.push_back({info.defaultKey, false, false, false, info.action, translator.t(info.labelKey)});
    return mapping;
}

CustomHotkeyMapping updateDescriptionsInMapping(const CustomHotkeyMapping &mapping, const Translator &translator)
{
    // Keys and modifiers are copied unchanged; only the descriptions are replaced.
    CustomHotkeyMapping updated = mapping;
    for (HotkeyDefinition &definition : updated)
        definition.description = getLocalizedDescription(definition.action, translator);
    return updated;
}

} // namespace vellumora::ui
