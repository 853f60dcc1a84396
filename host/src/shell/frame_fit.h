#pragma once

#include <QObject>
#include <QRect>

class QWindow;

namespace vellumora::host {

// The window's size is chosen before a window manager frames it: once the first frame is
// known, a frame that reaches past the room its screen leaves free is brought inside it.
// Only once, so what the user later does with the window stays as done.
class FrameFit : public QObject
{
public:
    explicit FrameFit(QWindow &window);

    // The frame as it is when it fits; otherwise no larger than the free room, centred in it.
    static QRect fitted(const QRect &frame, const QRect &available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();

    QWindow &m_window;
};

} // namespace vellumora::host
