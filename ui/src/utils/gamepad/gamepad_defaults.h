#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vellumora::ui {

class Translator;

struct GamepadMapping
{
    std::optional<double> buttonIndex; // nullopt: no button assigned
    QString action;
    QString description;

    friend bool operator==(const GamepadMapping &, const GamepadMapping &) = default;
};

// Insertion-ordered: the first record whose button matches wins.
using CustomGamepadMapping = std::vector<GamepadMapping>;

// Every action of the keyboard vocabulary, in its order, with no button assigned.
CustomGamepadMapping DEFAULT_GAMEPAD_MAPPINGS();
CustomGamepadMapping createDefaultGamepadMapping(const Translator &translator);
CustomGamepadMapping updateDescriptionsInGamepadMapping(const CustomGamepadMapping &mapping, const Translator &translator);

} // namespace vellumora::ui
