#pragma once

#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace vellumora::ui {

class Scheduler;

struct NotificationEntry
{
    int id = 0;
    QString message;
    QString type;
    int timeout = 0;
    bool visible = true;
    // A button on the banner that does what the message offers; empty: none.
    QString actionLabel;
    std::function<void()> action;
};

// The one notification list of the UI: a newer entry displaces the displayed one, which
// returns when the newer one is hidden, unless its own time ran out meanwhile.
class Notification : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant currentNotification READ currentNotification NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList notifications READ notifications NOTIFY changed FINAL)
public:
    static constexpr int kRemovalDelayMs = 300;

    explicit Notification(Scheduler &scheduler, QObject *parent = nullptr);

    Q_INVOKABLE int show(const QString &message, const QVariantMap &config = {});
    Q_INVOKABLE int showError(const QString &message, int timeout = 7000);
    Q_INVOKABLE int showSuccess(const QString &message, int timeout = 4000);
    Q_INVOKABLE int showWarning(const QString &message, int timeout = 5000);
    Q_INVOKABLE int showInfo(const QString &message, int timeout = 5000);
    // A warning with a button: pressing it runs the action and hides the warning.
    int showWarningWithAction(const QString &message, const QString &actionLabel, std::function<void()> action, int timeout = 0);
    Q_INVOKABLE void runAction(int id);
    Q_INVOKABLE void hideNotification(int id);
    Q_INVOKABLE void hideCurrent();
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE static QString getColor(const QString &type);

    const QList<NotificationEntry> &entries() const { return m_entries; }
    const NotificationEntry *current() const;
    QVariant currentNotification() const;
    QVariantList notifications() const;

signals:
    void changed();

private:
    int showTyped(NotificationEntry entry);
    NotificationEntry *find(int id);
    void removeAfterClosing(int id);

    Scheduler &m_scheduler;
    QList<NotificationEntry> m_entries;
    QSet<int> m_closing;
};

} // namespace vellumora::ui
