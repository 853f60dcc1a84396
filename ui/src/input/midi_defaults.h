#pragma once

#include "midi/midi_mapping.h"

namespace vellumora::ui {

class Translator;

// Every action of the keyboard vocabulary and the presenter's, in their order, then the
// speed fader; nothing assigned, described in the current language.
CustomMidiMapping createDefaultMidiMapping(const Translator &translator);

} // namespace vellumora::ui
