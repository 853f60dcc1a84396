#pragma once

#include "voice/audio_input.h"

#include <QElapsedTimer>
#include <QTimer>

namespace vellumora::ui {

// A WAV recording (PCM, 16 bits, any rate and channel count) played to the recogniser at
// its real pace, as if the reader were speaking now.
class RecordingInput : public AudioInput
{
    Q_OBJECT
public:
    static constexpr int kPieceMs = 100;

    explicit RecordingInput(QString path, QObject *parent = nullptr);

    void start() override;
    void stop() override;
    // The recording as 16 kHz mono samples; empty, with `error` set, when it cannot be used.
    static QByteArray readWav(const QString &path, QString *error);

private:
    void sendDue();

    QString m_path;
    QByteArray m_pcm;
    qsizetype m_sent = 0;
    QElapsedTimer m_clock;
    QTimer m_pace;
};

} // namespace vellumora::ui
