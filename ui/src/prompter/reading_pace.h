#pragma once

#include <QObject>

namespace vellumora::ui {

class PrefsStore;
class TeleprompterStore;

// The reader's pace in words a minute and the scroll speed in pixels a second, one through the
// other over the script as laid out now: the text passes the reading line in the time its
// words take at the pace. A speed set in words a minute keeps its pace when the
// layout changes (font, width), so the pixels a second follow; one set in pixels a second keeps
// them, and the pace follows.
class ReadingPace : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int words READ words NOTIFY wordsChanged FINAL)
    Q_PROPERTY(double pixelsPerSecond READ pixelsPerSecond NOTIFY pixelsPerSecondChanged FINAL)
    Q_PROPERTY(int wordsPerMinute READ wordsPerMinute NOTIFY paceChanged FINAL)
    Q_PROPERTY(int targetWordsPerMinute READ targetWordsPerMinute NOTIFY paceChanged FINAL)
    Q_PROPERTY(int timedPace READ timedPace NOTIFY paceChanged FINAL)
public:
    ReadingPace(TeleprompterStore &teleprompter, PrefsStore &prefs, QObject *parent = nullptr);

    // Words of the script on show, as read aloud.
    int words() const { return m_words; }
    // Scroll distance per word in the current layout; 0 until there is a layout with words.
    double pixelsPerWord() const;
    // How far into the reading span an offset is, from 0 to the span.
    double readPixels(double offset) const;
    // Seconds until the text has passed the reading line; -1 when it cannot be known.
    int secondsLeftAt(double offset) const;
    // What the scroller runs at.
    double pixelsPerSecond() const;
    // The pace the speed gives, rounded; 0 while it cannot be known.
    int wordsPerMinute() const;
    // The pace the target duration asks for; 0 without a target or words.
    int targetWordsPerMinute() const;

    // The pace reading times are given at: the speed's, or a lectern's while that cannot be known.
    int timedPace() const;
    // Seconds that many words take at that pace, rounded up as the time left is, and as text.
    Q_INVOKABLE int secondsFor(int words) const;
    Q_INVOKABLE QString readingTimeFor(int words) const;
    // A speed in pixels a second from a caller that knows only those (a remote, a fader):
    // kept in the unit the speed is set in, within that unit's limits.
    void setPixelsPerSecond(double pixelsPerSecond);
    // Sets the speed in the other unit, starting from the speed it has now; saved.
    Q_INVOKABLE void chooseUnit(const QString &unit);
    // The speed becomes the target's pace, in words a minute; saved.
    Q_INVOKABLE void useTargetPace();

signals:
    void wordsChanged();
    void pixelsPerSecondChanged();
    void paceChanged();

private:
    void countWords();
    void update();

    TeleprompterStore &m_teleprompter;
    PrefsStore &m_prefs;
    int m_words = 0;
    double m_pixelsPerSecond = 0;
    int m_wordsPerMinute = 0;
    int m_targetWordsPerMinute = 0;
};

} // namespace vellumora::ui
