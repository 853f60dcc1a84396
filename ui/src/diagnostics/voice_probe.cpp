/*
 * Wires a follow-mode session to a recording and turns its signals into progress lines on stdout,
 * errors on stderr and an exit status. begin() swaps the input and starts; the first Listening
 * state starts the clock that report() needs, and the end of the input leads to exit 0, an error
 * to exit 1.
 */
#include "diagnostics/voice_probe.h"

#include "voice/recording_input.h"
#include "voice/voice_follow.h"

#include <cstdio>

namespace vellumora::ui {

VoiceProbe::VoiceProbe(VoiceFollow &voice, QString recording, std::function<void(int)> exit)
      : m_voice(voice), m_recording(std::move(recording)), m_exit(std::move(exit))
{
    m_everySecond.setInterval(1000);
    m_everySecond.setTimerType(Qt::PreciseTimer);
    connect(&m_everySecond, &QTimer::timeout, this, &VoiceProbe::report);
    connect(&m_voice, &VoiceFollow::errorChanged, this, [this] {
        if (m_voice.error().isEmpty())
            return;
        std::fprintf(stderr, "vellumora: follow mode stopped: %s (%s)\n", qPrintable(m_voice.error()), qPrintable(m_voice.errorDetail()));
        if (m_exit)
            m_exit(1);
    });
    connect(&m_voice, &VoiceFollow::stateChanged, this, [this] {
        // The recording starts playing as the recogniser is ready.
        if (m_voice.state() == VoiceFollow::State::Listening && !m_sinceStart.isValid()) {
            // Started once only, so a later return to Listening does not set t back to 0.
            m_sinceStart.start();
            m_everySecond.start();
        }
    });
    connect(&m_voice, &VoiceFollow::inputEnded, this, [this] {
        report();
        if (m_exit)
            QTimer::singleShot(kExitAfterMs, this, [this] {
                // A second line picks up words recognised after the recording ended.
                report();
                m_exit(0);
            });
    });
}

void VoiceProbe::begin()
{
    m_voice.setInputFactory([path = m_recording](const VoiceFollow::Settings &) { return std::make_unique<RecordingInput>(path); });
    m_voice.start();
}

void VoiceProbe::report()
{
    if (!m_sinceStart.isValid())
        return;
    std::printf("voice t=%.1f heard=%d band=%d of=%d\n", double(m_sinceStart.elapsed()) / 1000, m_voice.heardWords(), m_voice.bandWord(),
                m_voice.scriptWords());
    // A piped stdout is block-buffered, so without the flush the reader would get the lines late.
    std::fflush(stdout);
}

} // namespace vellumora::ui
