#pragma once

#include "voice/audio_input.h"

#include <QAudioFormat>
#include <QPointer>

#include <memory>

class QAudioSource;
class QIODevice;

namespace vellumora::ui {

// A microphone through Qt Multimedia: the one chosen (by its id) or the system's default.
// Captures in the recogniser's format where the device offers it, otherwise in the
// device's own, converted here.
class MicrophoneInput : public AudioInput
{
    Q_OBJECT
public:
    explicit MicrophoneInput(QByteArray deviceId, QObject *parent = nullptr);
    ~MicrophoneInput() override;

    void start() override;
    void stop() override;

    // 16 kHz mono 16-bit samples from audio in `format`; `carry` keeps the resampling
    // position between pieces.
    static QByteArray convert(const QByteArray &audio, const QAudioFormat &format, double &carry);

private:
    void readAvailable();

    QByteArray m_deviceId;
    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_io;
    QAudioFormat m_format;
    double m_carry = 0;
};

} // namespace vellumora::ui
