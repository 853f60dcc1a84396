/*
 * Runs a private PulseAudio server whose default source reads from a named pipe, and feeds that
 * pipe at the speed of speech. start() writes the server's configuration, waits until the
 * microphone is there and opens the pipe, so it must succeed before say() is of use. say() then
 * sets the samples and starts a timer, whose ticks write what the clock says is due until played()
 * is emitted. The ticks need a running event loop in the caller. Socket, pipe and settings all lie
 * in one temporary folder, which outlives the server process.
 */
#include "e2e/virtual_microphone.h"

#include <QDeadlineTimer>
#include <QDir>

#include <algorithm>

namespace e2e {
namespace {

constexpr int kPieceMs = 20;
// 16000 samples of 2 bytes a second are 32 bytes a millisecond.
constexpr qsizetype kBytesPerMs = VirtualMicrophone::kSampleRate * 2 / 1000;

} // namespace

VirtualMicrophone::~VirtualMicrophone()
{
    stop();
}

QProcessEnvironment VirtualMicrophone::environment() const
{
    QProcessEnvironment env;
    // The same socket path as in the configuration start() writes; the two must change together.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_directory.filePath(QStringLiteral("native")));
    // No cookie to look for: the server lets anyone on its socket in.
    env.insert(QStringLiteral("PULSE_COOKIE"), m_directory.filePath(QStringLiteral("cookie")));
    return env;
}

bool VirtualMicrophone::start(QString *error)
{
    if (!m_directory.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString pipe = m_directory.filePath(QStringLiteral("microphone.fifo"));
    QFile config(m_directory.filePath(QStringLiteral("server.pa")));
    if (!config.open(QIODevice::WriteOnly)) {
        *error = config.errorString();
        return false;
    }
    config.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                "load-module module-null-sink sink_name=speakers\n"
                                "load-module module-pipe-source source_name=microphone file=%2 format=s16le rate=%3 channels=1\n"
                                "set-default-source microphone\n")
                     .arg(m_directory.filePath(QStringLiteral("native")), pipe, QString::number(kSampleRate))
                     .toUtf8());
    // Closed before the server starts, so that it reads the whole configuration.
    config.close();

    // Its own home and runtime folders: no session's server, settings or cookie come in.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {QStringLiteral("HOME"), QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("XDG_CONFIG_HOME")}) {
        const QString folder = m_directory.filePath(name.toLower());
        QDir().mkpath(folder);
        // A runtime folder must be open to its owner alone, and mkpath leaves the mode to the
        // umask.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(name, folder);
    }
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_server.setProcessEnvironment(env);
    // Errors and ordinary output come in one stream, which start() puts in its message when the
    // server does not come up.
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // -n leaves out the default startup script, so the configuration above decides what is loaded.
    // The negative idle time keeps the server alive while no program is connected.
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--disallow-module-loading"), QStringLiteral("-F"), config.fileName()});
    if (!m_server.waitForStarted()) {
        *error = QStringLiteral("pulseaudio did not start: ") + m_server.errorString();
        return false;
    }
    // Up once its socket answers; the pipe is there once the microphone's module has loaded.
    QProcess probe;
    QProcessEnvironment probeEnv = QProcessEnvironment::systemEnvironment();
    probeEnv.insert(environment());
    probe.setProcessEnvironment(probeEnv);
    const QDeadlineTimer deadline(20000);
    bool up = false;
    // Also ends when the server dies, without waiting out the 20 seconds.
    while (!up && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
        probe.start(QStringLiteral("pactl"), {QStringLiteral("get-default-source")});
        // An answer alone is not enough: the name shows that the configuration's last line, which
        // sets the default source, has taken effect.
        up = probe.waitForFinished(5000) && probe.exitCode() == 0 && probe.readAllStandardOutput().trimmed() == "microphone"
             && QFile::exists(pipe);
        if (!up)
            m_server.waitForReadyRead(100);
    }
    if (!up) {
        *error = QStringLiteral("the sound server did not come up: ") + QString::fromUtf8(m_server.readAll());
        return false;
    }
    // The server holds the pipe open for reading, so this does not wait.
    m_pipe.setFileName(pipe);
    // Unbuffered, so each piece reaches the pipe when it is due instead of collecting in QFile.
    if (!m_pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = m_pipe.errorString();
        return false;
    }
    // A tick every 10 ms against a lead of 20 ms: one that comes a little late still finds the
    // server supplied.
    m_pace.setInterval(kPieceMs / 2);
    m_pace.setTimerType(Qt::PreciseTimer);
    connect(&m_pace, &QTimer::timeout, this, &VirtualMicrophone::sendDue);
    return true;
}

void VirtualMicrophone::stop()
{
    // The timer goes first, so no tick writes to a closed pipe. All of this may run again, as it
    // does when the destructor follows a call to stop().
    m_pace.stop();
    m_pipe.close();
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

void VirtualMicrophone::say(const QByteArray &samples)
{
    // Replaces whatever was still being said. An empty array has nothing due, and played() follows
    // at the first tick.
    m_pending = samples;
    m_sent = 0;
    m_clock.start();
    m_pace.start();
}

// After 100 ms, (100 + 20) * 32 = 3840 bytes are due in all, and the part not yet sent is written.
// Clearing the lowest bit keeps the amount to whole 2-byte samples.
void VirtualMicrophone::sendDue()
{
    // Paced by the clock, not by the timer's ticks, which may come late.
    const qsizetype due = std::min(m_pending.size(), (m_clock.elapsed() + kPieceMs) * kBytesPerMs & ~qsizetype(1));
    if (due > m_sent) {
        // The pipe may take less than offered. Counting what it took leaves the rest for the next
        // tick, and a failed write moves nothing on.
        const qint64 written = m_pipe.write(m_pending.constData() + m_sent, due - m_sent);
        if (written > 0)
            m_sent += written;
    }
    if (m_sent >= m_pending.size()) {
        // Stopped before the signal, so a slot that calls say() again keeps its newly started
        // timer. The signal means the last bytes are in the pipe, which can be before a listener
        // has heard them.
        m_pace.stop();
        emit played();
    }
}

} // namespace e2e
