#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace vellumora::ui {

class ReadingPace;
class TeleprompterStore;

// The presenter's sense of time: how long the script has been read (the clock runs only
// while playing) and how long is left at the current speed, with the share already read.
// Elapsed time starts again for another script or when the reader is back at the top; it
// outlives the pages, so a visit to the editor keeps it.
class ReadingTime : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double maxOffset READ maxOffset WRITE setMaxOffset NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY inputsChanged FINAL)
    Q_PROPERTY(int elapsedSeconds READ elapsedSeconds NOTIFY elapsedChanged FINAL)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged FINAL)
    Q_PROPERTY(QString leftText READ leftText NOTIFY inputsChanged FINAL)
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    explicit ReadingTime(QObject *parent = nullptr);
    // For tests: a clock of their own; ticks then come only from tick().
    ReadingTime(Clock clock, QObject *parent = nullptr);

    bool playing() const { return m_playing; }
    void setPlaying(bool playing);
    double offset() const { return m_offset; }
    void setOffset(double offset);
    double maxOffset() const { return m_maxOffset; }
    void setMaxOffset(double maxOffset);
    double speed() const { return m_speed; }
    void setSpeed(double pixelsPerSecond);
    // Takes its inputs from the playback and its speed from then on, measured over the reading
    // span (the offsets over which the text passes the reading line); another script starts
    // the clock again, a new version of the same one does not.
    void follow(const TeleprompterStore &teleprompter, const ReadingPace &pace);

    int elapsedSeconds() const { return int(m_elapsedMs / 1000); }
    int secondsLeft() const; // -1 when it cannot be known (no speed)
    double progress() const;
    // The same for any place, for whoever reports it elsewhere (the remotes).
    static int secondsLeftAt(double offset, double maxOffset, double speed);
    static double progressAt(double offset, double maxOffset);
    QString elapsedText() const { return formatDuration(elapsedSeconds()); }
    QString leftText() const;

    // "m:ss" below an hour, "h:mm:ss" from there.
    static QString formatDuration(int seconds);
    Q_INVOKABLE QString durationText(int seconds) const { return formatDuration(seconds); }

    Q_INVOKABLE void reset();
    void tick();

signals:
    void inputsChanged();
    void elapsedChanged();

private:
    void addRunningTime();

    Clock m_clock;
    QTimer m_ticker;
    bool m_ticks = false; // whether m_ticker drives tick()
    bool m_playing = false;
    double m_offset = 0;
    double m_maxOffset = 0;
    double m_speed = 0;
    qint64 m_elapsedMs = 0;
    qint64 m_lastMs = 0;
};

} // namespace vellumora::ui
