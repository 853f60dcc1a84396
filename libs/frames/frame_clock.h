#pragma once

#include <functional>

namespace vellumora::ui {

// Display-frame callbacks and the clock that times them. The scroller steps once per frame;
// tests drive frames and time by hand.
class FrameClock
{
public:
    virtual ~FrameClock() = default;
    // The handler is bound once; requestFrame() asks for one call at the next frame.
    virtual void setFrameHandler(std::function<void()> handler) = 0;
    virtual void requestFrame() = 0;
    virtual void cancelFrame() = 0;
    virtual bool isFramePending() const = 0;
    // Monotonic milliseconds, fractional.
    virtual double nowMs() const = 0;
};

} // namespace vellumora::ui
