#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace vellumora::ui {

// Where the reader's voice comes from: 16 kHz mono signed 16-bit samples, as they are
// captured. Nothing is kept: each piece goes to the recogniser and is gone.
class AudioInput : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;
    static constexpr auto kNoMicrophone = "no microphone";

    using QObject::QObject;

    // samples(), level() and then ended() or failed() follow.
    virtual void start() = 0;
    virtual void stop() = 0;

signals:
    void samples(const QByteArray &pcm);
    // How loud the last piece was, 0 (silence) .. 1 (full scale).
    void level(double value);
    // A recording has played to its end.
    void ended();
    // Capture could not start or stopped on its own; kNoMicrophone when there is none.
    void failed(const QString &reason);
};

// How loud 16-bit samples are, 0..1: their peak, on a scale that shows speech well.
double levelOf(const QByteArray &pcm);

} // namespace vellumora::ui
