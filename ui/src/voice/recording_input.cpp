/*
 * Plays a WAV file as though it were live capture. start() decodes the file into memory through
 * readWav(), and a timer then calls sendDue(), which compares the time elapsed with the bytes
 * already sent and emits the pieces that have come due. m_sent is a byte offset into m_pcm, and
 * the recording has ended once it reaches the size.
 */
#include "voice/recording_input.h"

#include <QFile>

#include <cstdint>
#include <cstring>

namespace vellumora::ui {
namespace {

template<typename T>
T little(const QByteArray &bytes, qsizetype at)
{
    // A read outside the bytes gives zero, so a truncated header ends in the format check of
    // readWav() instead of reading past the buffer. The copy is in host order, which matches WAV
    // on little-endian machines.
    T value{};
    if (at >= 0 && at + qsizetype(sizeof value) <= bytes.size())
        std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}

} // namespace

RecordingInput::RecordingInput(QString path, QObject *parent) : AudioInput(parent), m_path(std::move(path))
{
    // Ticks come twice per piece, every 50 ms for pieces of 100 ms, so a due piece waits about
    // half its length at most when ticks are on time.
    m_pace.setInterval(kPieceMs / 2);
    m_pace.setTimerType(Qt::PreciseTimer);
    connect(&m_pace, &QTimer::timeout, this, &RecordingInput::sendDue);
}

QByteArray RecordingInput::readWav(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        *error = QStringLiteral("not a WAV file");
        return {};
    }
    int channels = 0;
    int rate = 0;
    int bits = 0;
    int format = 0;
    QByteArray data;
    // Walks the chunks after the 12-byte header, each an id and a size of 4 bytes followed by its
    // body. Unknown ids are skipped.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = qsizetype(little<std::uint32_t>(bytes, at + 4));
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            format = little<std::uint16_t>(bytes, body);
            channels = little<std::uint16_t>(bytes, body + 2);
            rate = int(little<std::uint32_t>(bytes, body + 4));
            bits = little<std::uint16_t>(bytes, body + 14);
        } else if (id == "data") {
            // Writers that stream (espeak-ng to a pipe) leave the size unset: the rest is data.
            data = bytes.mid(body, std::min(size, bytes.size() - body));
            // The walk ends at the first data chunk, so the format must have been read before it;
            // otherwise the fields are still zero and the check below refuses the file.
            break;
        }
        // Chunks are padded to an even length: a size of 5 advances by 6.
        at = body + size + (size & 1);
    }
    constexpr int kPcm = 1;
    constexpr int kExtensible = 0xFFFE;
    if ((format != kPcm && format != kExtensible) || bits != 16 || channels < 1 || rate < 8000) {
        *error = QStringLiteral("the recording must be 16-bit PCM");
        return {};
    }
    const qsizetype frames = data.size() / (2 * channels);
    // Rounded down: 1000 frames at 44100 Hz give 362 samples.
    const qsizetype outFrames = frames * kSampleRate / rate;
    QByteArray pcm(outFrames * 2, Qt::Uninitialized);
    const auto sampleAt = [&](qsizetype frame) {
        int sum = 0;
        for (int channel = 0; channel < channels; ++channel)
            sum += little<std::int16_t>(data, (frame * channels + channel) * 2);
        return double(sum) / channels;
    };
    // Linear interpolation is enough for a recogniser that looks at 8 kHz of it at most.
    for (qsizetype i = 0; i < outFrames; ++i) {
        // At 44100 Hz, sample 1 falls at 2.75625, so frame 2 weighs 0.24375 and frame 3 weighs
        // 0.75625.
        const double source = double(i) * rate / kSampleRate;
        const auto before = qsizetype(source);
        const double weight = source - double(before);
        const double value = sampleAt(before) * (1 - weight) + (before + 1 < frames ? sampleAt(before + 1) : 0) * weight;
        const auto sample = std::int16_t(std::clamp(value, -32768.0, 32767.0));
        std::memcpy(pcm.data() + i * 2, &sample, sizeof sample);
    }
    return pcm;
}

void RecordingInput::start()
{
    QString error;
    m_pcm = readWav(m_path, &error);
    // No samples and no error means that the header was valid but the recording held no sound.
    if (m_pcm.isEmpty()) {
        emit failed(error.isEmpty() ? QStringLiteral("the recording is empty") : error);
        return;
    }
    m_sent = 0;
    m_clock.start();
    m_pace.start();
}

void RecordingInput::stop()
{
    m_pace.stop();
}

void RecordingInput::sendDue()
{
    // Paced by the clock, not by the timer's ticks, which may come late.
    const qsizetype due = std::min(m_pcm.size(), qsizetype(m_clock.elapsed()) * kSampleRate / 1000 * 2);
    // A full piece is 3200 bytes. After 250 ms 8000 bytes are due, so two pieces go out and the
    // other 1600 bytes wait. The second condition lets a shorter last piece go once the whole
    // recording is due.
    while (m_sent + kPieceMs * kSampleRate / 1000 * 2 <= due || (due == m_pcm.size() && m_sent < due)) {
        const QByteArray piece = m_pcm.mid(m_sent, kPieceMs * kSampleRate / 1000 * 2);
        m_sent += piece.size();
        emit level(levelOf(piece));
        emit samples(piece);
    }
    if (m_sent >= m_pcm.size()) {
        m_pace.stop();
        emit ended();
    }
}

} // namespace vellumora::ui
