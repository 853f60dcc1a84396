#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vellumora::ui {

// Where MIDI input comes from. One input port is open at a time.
class MidiSource
{
public:
    using MessageListener = std::function<void(const std::vector<unsigned char> &bytes)>;
    // The open port stopped working; it counts as closed from then on.
    using FailureListener = std::function<void(const QString &error)>;

    virtual ~MidiSource() = default;

    // False when the platform offers no MIDI at all; lastError() says why.
    virtual bool isAvailable() const = 0;
    // The input ports present now, by name.
    virtual QStringList ports() = 0;
    // Replaces an open port; false with the reason in lastError().
    virtual bool open(const QString &portName) = 0;
    virtual void close() = 0;
    virtual QString lastError() const = 0;
    // Both are called on the thread that owns the source, never from inside open() or close().
    virtual void setListeners(MessageListener onMessage, FailureListener onFailure) = 0;
};

} // namespace vellumora::ui
