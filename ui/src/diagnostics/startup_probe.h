#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>

class QQuickWindow;

namespace vellumora::ui {

class ScriptView;

// How quickly the script reaches the screen: from the kernel's start of the process to the
// first frame that draws script text, and the resident memory then and once every block
// is laid out, and the longest time the GUI thread was busy from the first frame on.
class StartupProbe : public QObject
{
    Q_OBJECT
public:
    // wholeScriptShown: false while the script shown is only the beginning of a long one.
    StartupProbe(QQuickWindow &window, std::function<bool()> wholeScriptShown);

    // Stores the script as the one the program opens with, in an empty data directory.
    static bool seedScript(const QString &dataDirectory, const QString &script);

private:
    void onSynchronized();
    void onFirstText();
    void onLaidOut();
    void onStallTick();

    QQuickWindow &m_window;
    std::function<bool()> m_wholeScriptShown;
    ScriptView *m_view = nullptr;
    // Set while the GUI thread is blocked in synchronisation, read on the render thread.
    std::atomic_bool m_textInFrame = false;
    std::atomic_bool m_textShown = false;
    // A timer that fires every millisecond while the GUI thread is free: the longest gap
    // between two of its ticks is the longest stall.
    QTimer m_stallTicks;
    QElapsedTimer m_sinceLastTick;
    qint64 m_longestStallMs = 0;
    // Runs from the last complete layout to the end of the probe.
    QTimer m_settle;
};

} // namespace vellumora::ui
