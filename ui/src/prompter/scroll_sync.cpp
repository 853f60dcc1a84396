/*
 * Holds a target item's contentY at a set offset and picks out the scrolling that the user does.
 * Changes of offset, moving state or target all end in apply(), which writes the position; the
 * target's own change signals come back through the two slots. One slot applies the offset again
 * after a resize, the other reports a user's scroll once it has settled.
 */
#include "prompter/scroll_sync.h"

#include <QMetaProperty>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellumora::ui {

ScrollSync::ScrollSync(QObject *parent) : QObject(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kManualScrollDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { emit manualScroll(m_lastUserPosition); });
}

void ScrollSync::setTarget(QQuickItem *target)
{
    if (target == m_target)
        return;
    if (m_target)
        m_target->disconnect(this);
    m_target = target;
    // Invalid properties make apply() return early, as when the target is null.
    m_contentY = QMetaProperty();
    m_contentHeight = QMetaProperty();
    if (target) {
        const QMetaObject *meta = target->metaObject();
        m_contentY = meta->property(meta->indexOfProperty("contentY"));
        m_contentHeight = meta->property(meta->indexOfProperty("contentHeight"));
        if (m_contentY.hasNotifySignal()) {
            // The notify signal is known only at run time, so the handler is looked up by name: it
            // must stay a slot with exactly this signature.
            const QMetaMethod handler = metaObject()->method(metaObject()->indexOfSlot("onTargetScrolled()"));
            connect(target, m_contentY.notifySignal(), this, handler);
        }
        const QMetaMethod resized = metaObject()->method(metaObject()->indexOfSlot("onTargetResized()"));
        if (m_contentHeight.hasNotifySignal())
            connect(target, m_contentHeight.notifySignal(), this, resized);
        connect(target, &QQuickItem::heightChanged, this, &ScrollSync::onTargetResized);
    }
    emit targetChanged();
    apply();
}

void ScrollSync::setOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    apply();
    emit offsetChanged();
}

void ScrollSync::setMoving(bool moving)
{
    if (moving == m_moving)
        return;
    m_moving = moving;
    apply();
    emit movingChanged();
}

double ScrollSync::shownOffset() const
{
    // At rest the offset is rounded to a whole number: 10.4 shows as 10, but as 10.4 while moving.
    return m_moving ? m_offset : std::round(m_offset);
}

void ScrollSync::apply()
{
    if (!m_target || !m_contentY.isValid())
        return;
    // The Flickable announces the write synchronously: that scroll is ours, not the user's.
    m_writing = true;
    // Only the written value is limited: with content 1000 and height 400, offset 700 writes 600
    // while m_offset stays 700.
    m_contentY.write(m_target, std::min(shownOffset(), contentYLimit()));
    m_writing = false;
}

double ScrollSync::contentYLimit() const
{
    if (!m_contentHeight.isValid())
        return std::numeric_limits<double>::infinity();
    return std::max(0.0, m_contentHeight.read(m_target).toDouble() - m_target->height());
}

void ScrollSync::onTargetResized()
{
    if (!m_target || !m_contentY.isValid())
        return;
    if (m_contentY.read(m_target).toDouble() != shownOffset())
        apply();
}

void ScrollSync::onTargetScrolled()
{
    if (m_writing || !m_target)
        return;
    const double position = m_contentY.read(m_target).toDouble();
    // Content that shrank under the offset pulls the Flickable back to its end by itself;
    // that is not the user's scroll, and the offset returns once the content grows again.
    const double limit = contentYLimit();
    if (position >= limit - 0.5 && shownOffset() > limit)
        return;
    m_lastUserPosition = position;
    // Each further scroll restarts the timer, so only the last position is reported.
    m_debounce.start();
}

} // namespace vellumora::ui
