/*
 * Opens an audio source and turns what it delivers into 16 kHz mono 16-bit pieces. start() settles
 * the device and the format, after which the source's readyRead drives readAvailable(), which
 * emits the level of each converted piece before its samples. The format and the resampling carry
 * are set in start() and used for the pieces that follow, so both must belong to the running
 * capture.
 */
#include "voice/microphone_input.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vellumora::ui {

MicrophoneInput::MicrophoneInput(QByteArray deviceId, QObject *parent) : AudioInput(parent), m_deviceId(std::move(deviceId)) {}

MicrophoneInput::~MicrophoneInput()
{
    // In a destructor this resolves to this class's own stop(), which runs while the members it
    // uses still exist.
    stop();
}

void MicrophoneInput::start()
{
    const QList<QAudioDevice> devices = QMediaDevices::audioInputs();
    if (devices.isEmpty()) {
        emit failed(QString::fromLatin1(kNoMicrophone));
        return;
    }
    QAudioDevice device = QMediaDevices::defaultAudioInput();
    for (const QAudioDevice &candidate : devices) {
        // An empty id, or one that no present device has, leaves the system default in place.
        if (!m_deviceId.isEmpty() && candidate.id() == m_deviceId)
            device = candidate;
    }
    if (device.isNull())
        device = devices.first();
    QAudioFormat wanted;
    wanted.setSampleRate(kSampleRate);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    // The preferred format may have another rate or channel count, which convert() evens out, but
    // it decodes only Int16 and Float.
    m_format = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    if (m_format.sampleFormat() != QAudioFormat::Int16 && m_format.sampleFormat() != QAudioFormat::Float) {
        emit failed(QStringLiteral("the microphone offers no usable sample format"));
        return;
    }
    // A carry left from an earlier capture would shift the first sample of this one.
    m_carry = 0;
    m_source = std::make_unique<QAudioSource>(device, m_format);
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
            emit failed(m_source->error() == QAudio::OpenError ? QStringLiteral("the microphone could not be opened")
                                                               : QStringLiteral("the microphone stopped"));
    });
    m_io = m_source->start();
    if (!m_io) {
        emit failed(QStringLiteral("the microphone could not be opened"));
        return;
    }
    connect(m_io, &QIODevice::readyRead, this, &MicrophoneInput::readAvailable);
}

void MicrophoneInput::stop()
{
    if (m_source) {
        // Disconnecting first keeps the stop asked for here from reaching the handler that reports
        // failures.
        m_source->disconnect(this);
        m_source->stop();
    }
    m_source.reset();
}

void MicrophoneInput::readAvailable()
{
    if (!m_io)
        return;
    const QByteArray pcm = convert(m_io->readAll(), m_format, m_carry);
    if (pcm.isEmpty())
        return;
    emit level(levelOf(pcm));
    emit samples(pcm);
}

QByteArray MicrophoneInput::convert(const QByteArray &audio, const QAudioFormat &format, double &carry)
{
    const int channels = std::max(1, format.channelCount());
    const int bytesPerSample = format.bytesPerSample();
    if (bytesPerSample <= 0 || format.sampleRate() <= 0)
        return {};
    const qsizetype frames = audio.size() / (bytesPerSample * channels);
    const auto valueAt = [&](qsizetype frame) {
        double sum = 0;
        for (int channel = 0; channel < channels; ++channel) {
            const char *at = audio.constData() + (frame * channels + channel) * bytesPerSample;
            if (format.sampleFormat() == QAudioFormat::Float) {
                float value = 0;
                std::memcpy(&value, at, sizeof value);
                sum += double(value) * 32767.0;
            } else {
                std::int16_t value = 0;
                std::memcpy(&value, at, sizeof value);
                sum += value;
            }
        }
        return sum / channels;
    };
    QByteArray out;
    // Source frames per output sample: 48000 Hz gives 3, 44100 Hz gives 2.75625.
    const double step = double(format.sampleRate()) / kSampleRate;
    // Nearest sample: a recogniser of speech needs no better at these rates.
    double position = carry;
    for (; position < double(frames); position += step) {
        const auto sample = std::int16_t(std::clamp(valueAt(qsizetype(position)), -32768.0, 32767.0));
        out.append(reinterpret_cast<const char *>(&sample), sizeof sample);
    }
    // How far the next sample lies inside the next piece. With 100 frames at step 3 the last one
    // taken is 99 and the loop ends at 102, so the next piece starts at its frame 2.
    carry = position - double(frames);
    return out;
}

} // namespace vellumora::ui
