#include "scroll_sync.h"

#include <QMetaProperty>

#include <cmath>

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
    m_contentY = QMetaProperty();
    if (target) {
        const QMetaObject *meta = target->metaObject();
        m_contentY = meta->property(meta->indexOfProperty("contentY"));
        if (m_contentY.hasNotifySignal()) {
            const QMetaMethod handler = metaObject()->method(metaObject()->indexOfSlot("onTargetScrolled()"));
            connect(target, m_contentY.notifySignal(), this, handler);
        }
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

void ScrollSync::apply()
{
    if (!m_target || !m_contentY.isValid())
        return;
    // The Flickable announces the write synchronously: that scroll is ours, not the user's.
    // The view shows whole pixels, as a page's scroll position does; the store keeps the
    // fractions, so slow speeds still advance.
    m_writing = true;
    m_contentY.write(m_target, std::round(m_offset));
    m_writing = false;
}

void ScrollSync::onTargetScrolled()
{
    if (m_writing || !m_target)
        return;
    m_lastUserPosition = m_contentY.read(m_target).toDouble();
    m_debounce.start();
}

} // namespace vellumora::ui
