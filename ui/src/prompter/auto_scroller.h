#pragma once

#include <functional>

namespace vellumora::ui {

class FrameClock;

// The offset limited to 0 .. max(0, content - viewport).
double clampScrollOffset(double offset, double contentHeight, double viewportHeight);

// Advances the offset by speed × elapsed time once per display frame. It keeps no offset
// of its own: each step starts from the current one, so jumps between frames are kept.
class AutoScroller
{
public:
    using UpdateCallback = std::function<void(double offset)>;
    using OffsetSource = std::function<double()>;

    AutoScroller(FrameClock &clock, UpdateCallback update, OffsetSource offset, double speed = 50);
    ~AutoScroller();
    AutoScroller(const AutoScroller &) = delete;
    AutoScroller &operator=(const AutoScroller &) = delete;

    void start();
    void stop();
    void setSpeed(double pixelsPerSecond) { m_speed = pixelsPerSecond; }
    double speed() const { return m_speed; }
    bool isRunning() const;

private:
    void step();

    FrameClock &m_clock;
    UpdateCallback m_update;
    OffsetSource m_offset;
    double m_speed;
    double m_lastMs = 0;
    bool m_stopped = true;
};

} // namespace vellumora::ui
