#pragma once

#include <cstddef>
#include <optional>

namespace vellumora::ui {

// The messages a pedal, a pad or a fader sends that the prompter acts on.
struct MidiMessage
{
    enum class Kind { NoteOn, NoteOff, ControlChange };

    Kind kind = Kind::NoteOn;
    int channel = 0; // 0-15, shown to people as 1-16
    int number = 0; // note or controller, 0-127
    int value = 0; // velocity or controller value, 0-127

    friend bool operator==(const MidiMessage &, const MidiMessage &) = default;
};

// One complete message as a driver delivers it. A note-on with velocity 0 is a note-off,
// as running-status senders use it. Anything else (sysex, clock, pitch bend, a message
// without its status byte, too short or with a data byte over 127) gives nothing.
std::optional<MidiMessage> decodeMidiMessage(const unsigned char *bytes, std::size_t size);

} // namespace vellumora::ui
