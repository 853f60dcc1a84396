#pragma once

#include "midi/midi_source.h"

#include <memory>

namespace vellumora::ui {

// MIDI input through RtMidi on the ALSA sequencer, which also carries the ports of JACK
// and PipeWire through their bridges. RtMidi's own JACK backend is left out: it crashes
// opening a port when no JACK server runs.
//
// RtMidi reads on a thread of its own; messages are handed to the owner's thread in order.
class RtMidiSource final : public MidiSource
{
public:
    RtMidiSource();
    ~RtMidiSource() override;
    RtMidiSource(const RtMidiSource &) = delete;
    RtMidiSource &operator=(const RtMidiSource &) = delete;

    bool isAvailable() const override;
    QStringList ports() override;
    bool open(const QString &portName) override;
    void close() override;
    QString lastError() const override;
    void setListeners(MessageListener onMessage, FailureListener onFailure) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vellumora::ui
