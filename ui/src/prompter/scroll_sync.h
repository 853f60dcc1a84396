#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vellumora::ui {

// Keeps a Flickable's contentY equal to the store's offset and reports the user's own
// scrolling. The offset is written synchronously, in the frame of the scroller's step.
// It is never written past the end of the content, where the Flickable would move back
// on its own, which would look like the user's scroll; it is written again when the
// content grows. While the text moves it is placed at fractions of a pixel, so that every
// tick moves it at slow speeds too; at rest it stands on whole pixels, where text is crisp.
class ScrollSync : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged FINAL)
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY offsetChanged FINAL)
    Q_PROPERTY(bool moving READ moving WRITE setMoving NOTIFY movingChanged FINAL)
public:
    static constexpr int kManualScrollDebounceMs = 50;

    explicit ScrollSync(QObject *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    double offset() const { return m_offset; }
    void setOffset(double offset);
    bool moving() const { return m_moving; }
    void setMoving(bool moving);
    // Writes the current offset again, e.g. once the text is in place.
    Q_INVOKABLE void apply();

signals:
    void targetChanged();
    void offsetChanged();
    void movingChanged();
    // The position the user scrolled to, 50 ms after the last scroll of their own.
    void manualScroll(double position);

private slots:
    void onTargetScrolled();
    void onTargetResized();

private:
    // The largest contentY the Flickable holds still: its content less its own height.
    double contentYLimit() const;
    // What the Flickable shows for the offset.
    double shownOffset() const;

    QPointer<QQuickItem> m_target;
    QMetaProperty m_contentY;
    QMetaProperty m_contentHeight;
    double m_offset = 0;
    double m_lastUserPosition = 0;
    bool m_writing = false;
    bool m_moving = false;
    QTimer m_debounce;
};

} // namespace vellumora::ui
