#pragma once

#include <QList>
#include <QString>

#include <vector>

namespace vellumora::ui {

class Translator;

struct HotkeyDefinition
{
    QString key; // empty: unbound
    bool ctrlKey = false;
    bool altKey = false;
    bool shiftKey = false;
    QString action;
    QString description;

    friend bool operator==(const HotkeyDefinition &, const HotkeyDefinition &) = default;
};

// Insertion-ordered: the order of the rows in the settings and of matching.
using CustomHotkeyMapping = std::vector<HotkeyDefinition>;

struct HotkeyActionInfo
{
    QString action;
    QString defaultKey;
    QString labelKey; // message key of the action's label
};

// The twenty actions in their canonical order with their default keys.
const QList<HotkeyActionInfo> &DEFAULT_HOTKEYS();
// The presenter's actions beyond the twenty; the section jumps are unbound until the user
// binds them, the talent display and full screen have keys no other action uses. Their
// bindings live in the presenter's own record: versions that do not know them would
// refuse the teleprompter's record with them in it.
const QList<HotkeyActionInfo> &PRESENTER_ACTIONS();
// Both, the twenty first: every action a key, a button or a remote can run.
const QList<HotkeyActionInfo> &ALL_ACTIONS();
// The action's entry in either table; null for a name no action has.
const HotkeyActionInfo *findActionInfo(const QString &action);
bool isPresenterAction(const QString &action);

QString getLocalizedDescription(const QString &action, const Translator &translator);
CustomHotkeyMapping createDefaultMapping(const Translator &translator);
CustomHotkeyMapping updateDescriptionsInMapping(const CustomHotkeyMapping &mapping, const Translator &translator);

} // namespace vellumora::ui
