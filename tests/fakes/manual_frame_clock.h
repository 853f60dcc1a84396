#pragma once

#include "frames/frame_clock.h"

// Frames arrive when the test calls frame(); time moves with advance().
class ManualFrameClock final : public vellumora::ui::FrameClock
{
public:
    void setFrameHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    void requestFrame() override
    {
        m_pending = true;
        ++m_requests;
    }
    void cancelFrame() override { m_pending = false; }
    bool isFramePending() const override { return m_pending; }
    double nowMs() const override { return m_now; }

    void advance(double ms) { m_now += ms; }
    // One display frame after ms: runs the handler if a frame was requested.
    bool frame(double ms = 1000.0 / 60.0)
    {
        advance(ms);
        if (!m_pending || !m_handler)
            return false;
        m_pending = false;
        m_handler();
        return true;
    }
    int requests() const { return m_requests; }

private:
    std::function<void()> m_handler;
    double m_now = 1000;
    bool m_pending = false;
    int m_requests = 0;
};
