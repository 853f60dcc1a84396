#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class QQuickWindow;

namespace vellumora::ui {

class ScriptView;

// How quickly the script reaches the screen: from the kernel's start of the process to the
// first frame that draws script text, and the resident memory then and once every block
// is laid out.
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

    QQuickWindow &m_window;
    ScriptView *m_view = nullptr;
    // Set while the GUI thread is blocked in synchronisation, read on the render thread.
    std::atomic_bool m_textInFrame = false;
    std::atomic_bool m_textShown = false;
};

} // namespace vellumora::ui
