#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

namespace e2e {

// A sound server of the test's own (PulseAudio) whose default microphone plays what the test
// says into it, at the pace it would be spoken: the program reaches it as it reaches any
// microphone, through the sound server named in its environment.
class VirtualMicrophone : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;

    ~VirtualMicrophone() override;

    // Starts the server; false, with `error` set, when it does not come up.
    bool start(QString *error);
    void stop();
    // What a program needs in its environment to use this server and no other.
    QProcessEnvironment environment() const;
    // Plays 16 kHz mono signed 16-bit samples into the microphone in real time; played()
    // follows the last of them.
    void say(const QByteArray &samples);

signals:
    void played();

private:
    void sendDue();

    QTemporaryDir m_directory;
    QProcess m_server;
    QFile m_pipe;
    QByteArray m_pending;
    qsizetype m_sent = 0;
    QElapsedTimer m_clock;
    QTimer m_pace;
};

} // namespace e2e
