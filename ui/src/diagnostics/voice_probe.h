#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace vellumora::ui {

class VoiceFollow;

// Follows a recording instead of the microphone, at its real pace, and prints once a second
//   voice t=12.0 heard=34 band=31 of=120
// (seconds since the recording started, words recognised, the script word on the band,
// words in the script). With `exit`, the program ends 2 s after the recording has.
class VoiceProbe : public QObject
{
    Q_OBJECT
public:
    static constexpr int kExitAfterMs = 2000;

    // exit(status) ends the program; null keeps it running.
    VoiceProbe(VoiceFollow &voice, QString recording, std::function<void(int)> exit);

    // The page is up: follow mode starts with the recording.
    void begin();

private:
    void report();

    VoiceFollow &m_voice;
    QString m_recording;
    std::function<void(int)> m_exit;
    QElapsedTimer m_sinceStart;
    QTimer m_everySecond;
};

} // namespace vellumora::ui
