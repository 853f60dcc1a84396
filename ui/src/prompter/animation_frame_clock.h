#pragma once

#include "frames/frame_clock.h"

#include <QAbstractAnimation>
#include <QElapsedTimer>

namespace vellumora::ui {

// Frames from Qt's animation driver: with Qt Quick's threaded render loop it ticks once per
// presented frame (vsync), on the GUI thread, before the scene is synchronised, so an offset
// written in the handler is shown in that same frame.
class AnimationFrameClock final : public QAbstractAnimation, public FrameClock
{
public:
    explicit AnimationFrameClock(QObject *parent = nullptr);

    void setFrameHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    void requestFrame() override;
    void cancelFrame() override;
    bool isFramePending() const override { return m_pending; }
    double nowMs() const override { return double(m_clock.nsecsElapsed()) / 1e6; }

    int duration() const override { return -1; }

    // Measuring only: receives how long each frame's handler took, in microseconds.
    void setHandlerTimer(std::function<void(double micros)> record) { m_recordHandlerTime = std::move(record); }

protected:
    void updateCurrentTime(int currentTime) override;

private:
    std::function<void()> m_handler;
    std::function<void(double)> m_recordHandlerTime;
    QElapsedTimer m_clock;
    bool m_pending = false;
    bool m_starting = false;
};

} // namespace vellumora::ui
