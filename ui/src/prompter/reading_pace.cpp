#include "prompter/reading_pace.h"

#include "prompter/reading_time.h"
#include "prompter/script_words.h"
#include "prompter/teleprompter_store.h"
#include "settings/prefs_store.h"

#include <algorithm>
#include <cmath>

namespace vellumora::ui {

ReadingPace::ReadingPace(TeleprompterStore &teleprompter, PrefsStore &prefs, QObject *parent)
      : QObject(parent), m_teleprompter(teleprompter), m_prefs(prefs)
{
    // The markup changes as well when only the beginning of a long script was on show.
    connect(&teleprompter, &TeleprompterStore::contentHtmlChanged, this, &ReadingPace::countWords);
    connect(&teleprompter, &TeleprompterStore::sizesChanged, this, &ReadingPace::update);
    for (auto signal : {&PrefsStore::speedUnitChanged, &PrefsStore::speedPxPerSecChanged, &PrefsStore::speedWpmChanged,
                        &PrefsStore::targetDurationSecChanged})
        connect(&prefs, signal, this, &ReadingPace::update);
    countWords();
}

void ReadingPace::countWords()
{
    // The scroll range measured is that of what is on show.
    const QString &raw = m_teleprompter.contentRaw();
    const int words = ScriptWords::count(m_teleprompter.showingBeginning() ? TeleprompterStore::beginningOf(raw) : raw);
    if (words != m_words) {
        m_words = words;
        emit wordsChanged();
    }
    update();
}

double ReadingPace::pixelsPerWord() const
{
    return m_words > 0 ? m_teleprompter.readingSpan() / m_words : 0;
}

double ReadingPace::readPixels(double offset) const
{
    // The last lines may never reach the reading line: at the end of the scroll range all is read.
    const double maxOffset = m_teleprompter.maxOffset();
    if (maxOffset > 0 && offset >= maxOffset)
        return m_teleprompter.readingSpan();
    return std::clamp(offset - m_teleprompter.readingSpanStart(), 0.0, m_teleprompter.readingSpan());
}

int ReadingPace::secondsLeftAt(double offset) const
{
    return ReadingTime::secondsLeftAt(readPixels(offset), m_teleprompter.readingSpan(), m_pixelsPerSecond);
}

double ReadingPace::pixelsPerSecond() const
{
    return m_pixelsPerSecond;
}

int ReadingPace::wordsPerMinute() const
{
    return m_wordsPerMinute;
}

int ReadingPace::targetWordsPerMinute() const
{
    return m_targetWordsPerMinute;
}

int ReadingPace::timedPace() const
{
    return m_wordsPerMinute > 0 ? m_wordsPerMinute : ScriptWords::kSpeakingPace;
}

int ReadingPace::secondsFor(int words) const
{
    return ScriptWords::readingSeconds(words, timedPace());
}

QString ReadingPace::readingTimeFor(int words) const
{
    return ReadingTime::formatDuration(secondsFor(words));
}

void ReadingPace::setPixelsPerSecond(double pixelsPerSecond)
{
    const double perWord = pixelsPerWord();
    if (m_prefs.speedInWords() && perWord > 0)
        m_prefs.setSpeedWpm(std::clamp(std::round(pixelsPerSecond * 60 / perWord), PreferenceRecord::kWpmMin, PreferenceRecord::kWpmMax));
    else
        m_prefs.setSpeedPxPerSec(std::clamp(pixelsPerSecond, m_prefs.speedMin(), m_prefs.speedMax()));
    m_prefs.saveAndApply();
}

void ReadingPace::chooseUnit(const QString &unit)
{
    if (unit == m_prefs.speedUnit())
        return;
    // The new unit starts from the speed on show, so the text does not change its pace.
    if (unit == QLatin1String(PreferenceRecord::kUnitWordsPerMinute) && m_wordsPerMinute > 0)
        m_prefs.setSpeedWpm(std::clamp(double(m_wordsPerMinute), PreferenceRecord::kWpmMin, PreferenceRecord::kWpmMax));
    else if (unit == QLatin1String(PreferenceRecord::kUnitPxPerSec))
        m_prefs.setSpeedPxPerSec(std::clamp(std::round(m_pixelsPerSecond), m_prefs.speedMin(), m_prefs.speedMax()));
    m_prefs.setSpeedUnit(unit);
    m_prefs.saveAndApply();
}

void ReadingPace::useTargetPace()
{
    if (m_targetWordsPerMinute <= 0)
        return;
    m_prefs.setSpeedWpm(std::clamp(double(m_targetWordsPerMinute), PreferenceRecord::kWpmMin, PreferenceRecord::kWpmMax));
    m_prefs.setSpeedUnit(QString::fromLatin1(PreferenceRecord::kUnitWordsPerMinute));
    m_prefs.saveAndApply();
}

void ReadingPace::update()
{
    const double perWord = pixelsPerWord();
    // Without a layout of words there is no pace to keep: the speed in pixels stands in.
    const double speed = m_prefs.speedInWords() && perWord > 0 ? m_prefs.speedWpm() * perWord / 60 : m_prefs.speedPxPerSec();
    const int pace = m_prefs.speedInWords() ? int(std::lround(m_prefs.speedWpm()))
                     : perWord > 0          ? int(std::lround(m_prefs.speedPxPerSec() * 60 / perWord))
                                            : 0;
    const double target = m_prefs.targetDurationSec();
    const int targetPace = target > 0 && m_words > 0 ? int(std::lround(m_words * 60 / target)) : 0;
    if (speed != m_pixelsPerSecond) {
        m_pixelsPerSecond = speed;
        // A running playback takes the new speed on its next frame.
        m_teleprompter.updateSpeed(speed);
        emit pixelsPerSecondChanged();
    }
    if (pace != m_wordsPerMinute || targetPace != m_targetWordsPerMinute) {
        m_wordsPerMinute = pace;
        m_targetWordsPerMinute = targetPace;
        emit paceChanged();
    }
}

} // namespace vellumora::ui
