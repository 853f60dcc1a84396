/*
 * Keeps the list behind the UI's notification banners and moves its entries through show, hide and
 * removal. The show methods build an entry and pass it to showTyped, which displaces a visible one
 * and, for a positive timeout, schedules the hide. Hiding only clears the visible flag;
 * removeAfterClosing drops the entry kRemovalDelayMs later and lets a waiting one return.
 * Scheduled callbacks carry ids rather than pointers, because the list may have moved or dropped
 * the entry by the time they run.
 */
#include "core/notification.h"

#include "core/scheduler.h"

#include <atomic>

namespace vellumora::ui {
namespace {
// Ids are never reused, not even after the UI layer is rebuilt.
std::atomic_int g_lastNotificationId{0};

// The action stays out of the map: a reader gets its label and goes back through runAction with
// the id.
QVariantMap toMap(const NotificationEntry &entry)
{
    return {{QStringLiteral("id"), entry.id},           {QStringLiteral("message"), entry.message},
            {QStringLiteral("type"), entry.type},       {QStringLiteral("timeout"), entry.timeout},
            {QStringLiteral("visible"), entry.visible}, {QStringLiteral("actionLabel"), entry.actionLabel}};
}
NotificationEntry entryOf(const QString &message, const QString &type, int timeout)
{
    NotificationEntry entry;
    entry.message = message;
    entry.type = type;
    entry.timeout = timeout;
    return entry;
}
} // namespace

Notification::Notification(Scheduler &scheduler, QObject *parent) : QObject(parent), m_scheduler(scheduler) {}

int Notification::show(const QString &message, const QVariantMap &config)
{
    // A timeout that cannot be read as a number becomes 0, which starts no timer.
    const int timeout = config.value(QStringLiteral("timeout"), 5000).toInt();
    const QString type = config.value(QStringLiteral("type"), QStringLiteral("info")).toString();
    return showTyped(entryOf(message, type, timeout));
}

int Notification::showError(const QString &message, int timeout)
{
    return showTyped(entryOf(message, QStringLiteral("error"), timeout));
}

int Notification::showSuccess(const QString &message, int timeout)
{
    return showTyped(entryOf(message, QStringLiteral("success"), timeout));
}

int Notification::showWarning(const QString &message, int timeout)
{
    return showTyped(entryOf(message, QStringLiteral("warning"), timeout));
}

int Notification::showInfo(const QString &message, int timeout)
{
    return showTyped(entryOf(message, QStringLiteral("info"), timeout));
}

int Notification::showWarningWithAction(const QString &message, const QString &actionLabel, std::function<void()> action, int timeout)
{
    NotificationEntry entry = entryOf(message, QStringLiteral("warning"), timeout);
    entry.actionLabel = actionLabel;
    entry.action = std::move(action);
    return showTyped(std::move(entry));
}

void Notification::runAction(int id)
{
    // Only from the banner on show: a hidden entry, on its way out or displaced, offers nothing.
    const NotificationEntry *entry = find(id);
    if (!entry || !entry->visible || !entry->action)
        return;
    // Copied first, because hideNotification emits changed() and a listener may alter the list
    // that entry points into. Hiding before the call means that a press arriving while the action
    // runs finds the entry hidden.
    const std::function<void()> action = entry->action;
    hideNotification(id);
    action();
}

int Notification::showTyped(NotificationEntry entry)
{
    entry.id = ++g_lastNotificationId;
    entry.visible = true;
    const int timeout = entry.timeout;
    // One failure told by a service and again by the view that called it is one banner: the
    // earlier copy goes, rather than coming back once this one is closed.
    m_entries.removeIf([this, &entry](const NotificationEntry &existing) {
        // Entries already closing are left to their pending removal. A timer still running for a
        // dropped copy finds no entry with its id and does nothing.
        return existing.message == entry.message && existing.type == entry.type && !m_closing.contains(existing.id);
    });
    // Displaced is not closed: the entry stays in the list and its timer keeps running.
    for (NotificationEntry &existing : m_entries) {
        if (existing.visible) {
            existing.visible = false;
            break;
        }
    }
    const int id = entry.id;
    m_entries.append(std::move(entry));
    if (timeout > 0)
        m_scheduler.schedule(timeout, [this, id] { hideNotification(id); });
    emit changed();
    return id;
}

// The pointer holds only until m_entries next changes; null for an id no longer in the list.
NotificationEntry *Notification::find(int id)
{
    for (NotificationEntry &entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

void Notification::hideNotification(int id)
{
    NotificationEntry *entry = find(id);
    if (!entry)
        return;
    entry->visible = false;
    emit changed();
    // A second hide (timer and click) must not schedule a second removal.
    if (m_closing.contains(id))
        return;
    // With a timeout of 5000 the entry turns invisible at 5000 ms and is due to leave the list at
    // 5300 ms.
    m_closing.insert(id);
    m_scheduler.schedule(kRemovalDelayMs, [this, id] { removeAfterClosing(id); });
}

void Notification::removeAfterClosing(int id)
{
    m_closing.remove(id);
    m_entries.removeIf([id](const NotificationEntry &entry) { return entry.id == id; });
    for (NotificationEntry &entry : m_entries) {
        if (!entry.visible) {
            entry.visible = true;
            break;
        }
    }
    emit changed();
}

void Notification::hideCurrent()
{
    if (const NotificationEntry *entry = current())
        hideNotification(entry->id);
}

void Notification::clearAll()
{
    m_entries.clear();
    m_closing.clear();
    emit changed();
}

QString Notification::getColor(const QString &type)
{
    return type;
}

// Null when nothing is visible, as can happen between hiding an entry and its removal.
const NotificationEntry *Notification::current() const
{
    for (const NotificationEntry &entry : m_entries) {
        if (entry.visible)
            return &entry;
    }
    return nullptr;
}

QVariant Notification::currentNotification() const
{
    const NotificationEntry *entry = current();
    // An invalid QVariant reaches QML as undefined, so a binding can test for "no notification".
    return entry ? QVariant(toMap(*entry)) : QVariant();
}

QVariantList Notification::notifications() const
{
    QVariantList list;
    for (const NotificationEntry &entry : m_entries)
        list.append(toMap(entry));
    return list;
}

} // namespace vellumora::ui
