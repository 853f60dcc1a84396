/*
 * An application-wide event filter that handles the focused control's keys in one of two ways, by
 * control type. A button gets a substitute Select key for Return; a combo box gets its popup
 * opened, and the release of the opening key is swallowed later. A true result stops the event
 * there, false lets it travel on. The application object must exist before the filter is built.
 */
#include "input/control_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

namespace vellumora::ui {
namespace {
bool isReturn(const QKeyEvent &event)
{
    const bool key = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // Keypad Enter carries the keypad modifier, so that flag is masked out; Ctrl+Return still
    // fails.
    return key && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isAltDown(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Down && (event.modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}
} // namespace

ControlKeys::ControlKeys()
{
    QCoreApplication::instance()->installEventFilter(this);
}

ControlKeys::~ControlKeys()
{
    // The application may already be gone at shutdown.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool ControlKeys::eventFilter(QObject *watched, QEvent *event)
{
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    // Key events reach the application filter once per receiver: take the focused item's.
    if (!keyEvent || watched != QGuiApplication::focusObject())
        return QObject::eventFilter(watched, event);
    const auto &key = *static_cast<QKeyEvent *>(event);
    if (watched->inherits("QQuickComboBox"))
        return openList(watched, key);
    if (watched->inherits("QQuickAbstractButton"))
        return pressButton(watched, key);
    return QObject::eventFilter(watched, event);
}

bool ControlKeys::pressButton(QObject *button, const QKeyEvent &event)
{
    if (!isReturn(event))
        return false;
    // The Select key presses a button as Space does, with the press and release it shows.
    QKeyEvent select(event.type(), Qt::Key_Select, Qt::NoModifier, QString(), event.isAutoRepeat());
    // The filter sees this event too, but Select is not Return, so it passes through to the
    // button.
    QCoreApplication::sendEvent(button, &select);
    return true;
}

bool ControlKeys::openList(QObject *list, const QKeyEvent &event)
{
    // Repeated releases only look the key up; the final one also forgets it.
    if (event.type() == QEvent::KeyRelease)
        return event.isAutoRepeat() ? m_openingKeys.contains(event.key()) : m_openingKeys.remove(event.key());
    if (!isReturn(event) && !isAltDown(event))
        return false;
    auto *popup = list->property("popup").value<QObject *>();
    if (!popup || popup->property("visible").toBool())
        return false;
    m_openingKeys.insert(event.key());
    QMetaObject::invokeMethod(popup, "open");
    return true;
}

} // namespace vellumora::ui
