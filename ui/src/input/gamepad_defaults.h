#pragma once

#include "gamepad/gamepad_mapping.h"

namespace vellumora::ui {

class Translator;

// Every action of the keyboard vocabulary, in its order, with no button assigned.
CustomGamepadMapping DEFAULT_GAMEPAD_MAPPINGS();
CustomGamepadMapping createDefaultGamepadMapping(const Translator &translator);
CustomGamepadMapping updateDescriptionsInGamepadMapping(const CustomGamepadMapping &mapping, const Translator &translator);

} // namespace vellumora::ui
