#include "prompter/touch_gesture.h"

#include <QDateTime>

#include <cmath>

namespace vellumora::ui {

TouchGesture::TouchGesture(QObject *parent) : TouchGesture(&QDateTime::currentMSecsSinceEpoch, parent) {}

TouchGesture::TouchGesture(Clock clock, QObject *parent) : QObject(parent), m_clock(std::move(clock)) {}

void TouchGesture::press(double y)
{
    m_pressed = true;
    m_startY = y;
    m_lastY = y;
    m_startMs = m_clock();
}

void TouchGesture::move(double y)
{
    if (m_pressed)
        m_lastY = y;
}

void TouchGesture::release()
{
    if (!m_pressed)
        return;
    m_pressed = false;
    const double dy = m_lastY - m_startY;
    const qint64 elapsed = m_clock() - m_startMs;
    // A travel of exactly the threshold is neither still enough to hold nor far enough to swipe.
    if (elapsed >= kHoldMs && std::abs(dy) < kSwipePx)
        emit pressHold();
    else if (dy > kSwipePx)
        emit swipeDown();
    else if (dy < -kSwipePx)
        emit swipeUp();
    else
        emit tap();
}

} // namespace vellumora::ui
