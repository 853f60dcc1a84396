#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>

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
    explicit StartupProbe(QQuickWindow &window);

    // Stores the script as the one the program opens with, in an empty data directory.
    static bool seedScript(const QString &dataDirectory, const QString &script);

private:
    void onSynchronized();
    void onFirstText();
    void onLaidOut();
    void onStallTick();

    QQuickWindow &m_window;
    ScriptView *m_view = nullptr;
    // Set while the GUI thread is blocked in synchronisation, read on the render thread.
    std::atomic_bool m_textInFrame = false;
    std::atomic_bool m_textShown = false;
    // A timer that fires every millisecond while the GUI thread is free: the longest gap
    // between two of its ticks is the longest stall.
    QTimer m_stallTicks;
    QElapsedTimer m_sinceLastTick;
    qint64 m_longestStallMs = 0;
};

} // namespace vellumora::ui
