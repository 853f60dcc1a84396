/*
 * Counts the time spent reading and works out the time left and the share read. While playing,
 * tick() adds the time since m_lastMs to m_elapsedMs, and setPlaying() and reset() set that mark
 * anew. Offset, range and speed are inputs whose setters signal only on a change, and the derived
 * values are computed from them when asked. follow() feeds those inputs from the playback and the
 * pace.
 */
#include "prompter/reading_time.h"

#include "prompter/reading_pace.h"
#include "prompter/script_words.h"
#include "prompter/teleprompter_store.h"

#include <QElapsedTimer>

#include <cmath>
#include <memory>

namespace vellumora::ui {

ReadingTime::ReadingTime(QObject *parent) : ReadingTime(Clock(), parent)
{
    // The lambda shares ownership of the timer, so the timer lives as long as any copy of the
    // clock.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return timer->elapsed(); };
    m_ticks = true;
    // A quarter second keeps the shown second within a frame or so of the truth.
    m_ticker.setInterval(250);
    connect(&m_ticker, &QTimer::timeout, this, &ReadingTime::tick);
}

ReadingTime::ReadingTime(Clock clock, QObject *parent) : QObject(parent), m_clock(std::move(clock)) {}

void ReadingTime::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    // Counts the stretch since the last tick while m_playing still has its old value, or a pause
    // would lose it. On a start this does nothing, and the new m_lastMs below keeps the pause out
    // of the count.
    tick();
    m_playing = playing;
    m_lastMs = m_clock();
    if (m_ticks) {
        if (playing)
            m_ticker.start();
        else
            m_ticker.stop();
    }
    emit inputsChanged();
}

void ReadingTime::setOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    if (offset <= 0 && !m_playing)
        reset();
    emit inputsChanged();
}

void ReadingTime::setMaxOffset(double maxOffset)
{
    if (maxOffset == m_maxOffset)
        return;
    m_maxOffset = maxOffset;
    emit inputsChanged();
}

void ReadingTime::setSpeed(double pixelsPerSecond)
{
    if (pixelsPerSecond == m_speed)
        return;
    m_speed = pixelsPerSecond;
    emit inputsChanged();
}

void ReadingTime::follow(const TeleprompterStore &teleprompter, const ReadingPace &pace)
{
    // Measured over the reading span, so time left and the share read follow the text.
    const auto take = [this, &teleprompter, &pace] {
        // The playing state goes first, as setOffset() looks at it to decide whether an offset of
        // 0 starts the clock again.
        setPlaying(teleprompter.isPlaying());
        setMaxOffset(teleprompter.readingSpan());
        setOffset(pace.readPixels(teleprompter.scrollOffset()));
        setSpeed(pace.pixelsPerSecond());
    };
    connect(&teleprompter, &TeleprompterStore::isPlayingChanged, this, take);
    connect(&teleprompter, &TeleprompterStore::scrollOffsetChanged, this, take);
    connect(&teleprompter, &TeleprompterStore::sizesChanged, this, take);
    connect(&pace, &ReadingPace::pixelsPerSecondChanged, this, take);
    connect(&teleprompter, &TeleprompterStore::scriptReplaced, this, &ReadingTime::reset);
    // Back at the very top, paused: also from the lead-in, where no text was read yet.
    connect(&teleprompter, &TeleprompterStore::scrollOffsetChanged, this, [this, &teleprompter] {
        if (teleprompter.scrollOffset() <= 0 && !teleprompter.isPlaying())
            reset();
    });
    take();
}

int ReadingTime::secondsLeftAt(double offset, double maxOffset, double speed)
{
    // Written as a negation so that NaN is refused along with 0 and negative speeds. With 300 of
    // 1200 pixels read at 60 a second, 900 / 60 leaves 15 seconds.
    if (!(speed > 0))
        return -1;
    const double remaining = std::max(0.0, maxOffset - offset);
    return ScriptWords::wholeSecondsUp(remaining / speed);
}

double ReadingTime::progressAt(double offset, double maxOffset)
{
    if (!(maxOffset > 0))
        return 0;
    return std::clamp(offset / maxOffset, 0.0, 1.0);
}

int ReadingTime::secondsLeft() const
{
    return secondsLeftAt(m_offset, m_maxOffset, m_speed);
}

double ReadingTime::progress() const
{
    return progressAt(m_offset, m_maxOffset);
}

QString ReadingTime::leftText() const
{
    const int left = secondsLeft();
    return left < 0 ? QStringLiteral("--:--") : formatDuration(left);
}

QString ReadingTime::formatDuration(int seconds)
{
    // 3725 seconds give 1:02:05 and 65 give 1:05; a negative duration shows as 0:00.
    seconds = std::max(0, seconds);
    const int hours = seconds / 3600;
    const int minutes = seconds / 60 % 60;
    const QString rest = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest);
    return QStringLiteral("%1:%2").arg(minutes).arg(rest);
}

void ReadingTime::reset()
{
    m_lastMs = m_clock();
    if (m_elapsedMs == 0)
        return;
    m_elapsedMs = 0;
    emit elapsedChanged();
}

void ReadingTime::tick()
{
    if (!m_playing)
        return;
    const int before = elapsedSeconds();
    addRunningTime();
    // The shown value is in whole seconds: going from 1900 to 2150 ms signals, from 2150 to 2400
    // does not.
    if (elapsedSeconds() != before)
        emit elapsedChanged();
}

void ReadingTime::addRunningTime()
{
    const qint64 now = m_clock();
    m_elapsedMs += std::max<qint64>(0, now - m_lastMs);
    m_lastMs = now;
}

} // namespace vellumora::ui
