/*
 * Decodes a three-byte channel message by splitting its status byte: the high four bits choose the
 * kind, the low four are the channel.
 */
#include "midi/midi_message.h"

namespace vellumora::ui {

std::optional<MidiMessage> decodeMidiMessage(const unsigned char *bytes, std::size_t size)
{
    // Note and control messages are exactly three bytes; a driver hands them over whole.
    if (!bytes || size != 3 || (bytes[0] & 0x80) == 0 || (bytes[1] & 0x80) != 0 || (bytes[2] & 0x80) != 0)
        return std::nullopt;
    const int channel = bytes[0] & 0x0F;
    const int number = bytes[1];
    const int value = bytes[2];
    switch (bytes[0] & 0xF0) {
    case 0x80:
        return MidiMessage{MidiMessage::Kind::NoteOff, channel, number, value};
    case 0x90:
        // For example, the bytes 0x92 0x3C 0x00 become a NoteOff on channel 2 with number 60 and
        // value 0.
        return MidiMessage{value == 0 ? MidiMessage::Kind::NoteOff : MidiMessage::Kind::NoteOn, channel, number, value};
    case 0xB0:
        return MidiMessage{MidiMessage::Kind::ControlChange, channel, number, value};
    default:
        return std::nullopt;
    }
}

} // namespace vellumora::ui
