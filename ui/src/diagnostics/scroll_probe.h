#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <vector>

class QQuickItem;
class QQuickWindow;

namespace vellumora::ui {

class UiRoot;

// Frame pacing of real playback: plays a script for a while in the real window and
// reports frame intervals, how far the text moved on each tick, the GUI-thread cost of
// each scroller step and the CPU used.
class ScrollProbe : public QObject
{
    Q_OBJECT
public:
    ScrollProbe(UiRoot &root, QQuickWindow &window, double seconds, double speed, QString script);
    // Instead of playing: press the key this many times and report how long each press
    // took to reach the screen and the longest time the GUI thread was busy.
    void measureKeysInstead(int presses, const QString &key)
    {
        m_keyPresses = presses;
        m_key = key;
    }

    // Plays over and over: back to the top at the end, the resident memory printed every
    // minute, so that a long run shows whether memory grows.
    void soak() { m_soak = true; }

    // Plays with the talent display open too, and reports its frames beside the window's.
    void withTalentDisplay() { m_talent = true; }

    // A long Markdown script of about the given size, with every common construct.
    static QString generateScript(qsizetype bytes);

    // Begins once the page has started; quits the application with the result line.
    void begin();

private:
    void play();
    void finish();
    void pressKeys();
    void reportKeys();
    void reportMovement() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    UiRoot &m_root;
    QQuickWindow &m_window;
    double m_seconds;
    double m_speed;
    QString m_script;
    std::vector<double> m_frameTimesMs;
    std::vector<double> m_stepMicros;
    // The scroll position the view showed after each scroller step.
    std::vector<double> m_shownOffsets;
    QQuickItem *m_scroller = nullptr;
    double m_cpuAtStart = 0;
    bool m_recording = false;
    int m_keyPresses = 0;
    bool m_soak = false;
    bool m_talent = false;
    QQuickWindow *m_talentWindow = nullptr;
    std::atomic<int> m_talentFrames = 0;
    QString m_key;
    double m_longestStallMs = 0;
    std::vector<double> m_keyArrivalMs;
    std::vector<double> m_swapTimesMs;
};

} // namespace vellumora::ui
