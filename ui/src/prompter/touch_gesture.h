#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vellumora::ui {

// What one finger on the teleprompter meant, told when it lifts: held half a second without
// moving 50 px a press-and-hold, moved further than 50 px up or down a swipe, anything else
// a tap. Only the vertical travel counts.
class TouchGesture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr qint64 kHoldMs = 500;
    static constexpr double kSwipePx = 50;
    // Milliseconds on any steady scale; the default is the wall clock.
    using Clock = std::function<qint64()>;

    explicit TouchGesture(QObject *parent = nullptr);
    explicit TouchGesture(Clock clock, QObject *parent = nullptr);

    Q_INVOKABLE void press(double y);
    Q_INVOKABLE void move(double y);
    Q_INVOKABLE void release();

signals:
    void tap();
    void swipeUp();
    void swipeDown();
    void pressHold();

private:
    Clock m_clock;
    bool m_pressed = false;
    double m_startY = 0;
    double m_lastY = 0;
    qint64 m_startMs = 0;
};

} // namespace vellumora::ui
