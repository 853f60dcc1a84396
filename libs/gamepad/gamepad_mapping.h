#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vellumora::ui {

struct GamepadMapping
{
    std::optional<double> buttonIndex; // nullopt: no button assigned
    QString action;
    QString description;

    friend bool operator==(const GamepadMapping &, const GamepadMapping &) = default;
};

// Insertion-ordered: the first record whose button matches wins.
using CustomGamepadMapping = std::vector<GamepadMapping>;

} // namespace vellumora::ui
