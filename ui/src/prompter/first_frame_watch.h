#pragma once

#include <QObject>

#include <atomic>

class QQuickWindow;

namespace vellumora::ui {

// Tells when what the items hold now has reached the screen: the first frame whose scene
// was synchronised after arm() has been drawn and swapped. A frame already on its way
// when arm() is called does not count.
class FirstFrameWatch : public QObject
{
    Q_OBJECT
public:
    FirstFrameWatch(QQuickWindow &window, QObject *parent);

    QQuickWindow &window() const { return m_window; }
    void arm();

signals:
    void drawn();

private:
    QQuickWindow &m_window;
    // Written on the GUI thread and, while it waits for the synchronisation, the render thread.
    std::atomic_bool m_armed = false;
    std::atomic_bool m_inFrame = false;
};

} // namespace vellumora::ui
