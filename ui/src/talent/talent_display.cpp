#include "talent/talent_display.h"

#include "settings/presenter_prefs.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace vellumora::ui {
namespace {
// A screen as the preferences name it: by its output's name, with its place added when the
// platform gives no name or the same name to several (separate X screens are all "screen").
QString screenId(const QScreen *screen)
{
    if (!screen)
        return {};
    const QList<QScreen *> screens = QGuiApplication::screens();
    const QString name = screen->name();
    const auto sameName = std::count_if(screens.begin(), screens.end(), [&](const QScreen *other) { return other->name() == name; });
    if (!name.isEmpty() && sameName == 1)
        return name;
    const QString place = QStringLiteral("#%1").arg(screens.indexOf(const_cast<QScreen *>(screen)) + 1);
    return name.isEmpty() ? place : name + QLatin1Char(' ') + place;
}
} // namespace

TalentDisplay::TalentDisplay(PresenterPrefs &prefs, QObject *parent) : QObject(parent), m_prefs(prefs)
{
    // A screen being removed is still listed while its signal runs: look once it is gone.
    const auto later = [this] { QTimer::singleShot(0, this, &TalentDisplay::updatePlacement); };
    connect(qApp, &QGuiApplication::screenAdded, this, later);
    connect(qApp, &QGuiApplication::screenRemoved, this, later);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, later);
    connect(&prefs, &PresenterPrefs::talentChanged, this, &TalentDisplay::updatePlacement);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (focus && focus == m_window)
            returnKeyboard();
        else if (focus && focus == m_operator)
            deliverHeldKeys();
        else
            m_heldKeys.clear();
    });
    // Keys held for an operator's window that does not come back soon are not typed late.
    m_holdExpiry.setSingleShot(true);
    m_holdExpiry.setInterval(kKeyHoldMs);
    connect(&m_holdExpiry, &QTimer::timeout, this, [this] { m_heldKeys.clear(); });
    updatePlacement();
}

void TalentDisplay::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    m_heldKeys.clear();
    // Going while it has the keyboard, the window would leave it to nobody.
    if (!open && m_window && QGuiApplication::focusWindow() == m_window)
        returnKeyboard();
    emit openChanged();
}

void TalentDisplay::returnKeyboard()
{
    if (m_operator && m_operator->isVisible())
        m_operator->requestActivate();
}

void TalentDisplay::deliverHeldKeys()
{
    m_holdExpiry.stop();
    std::vector<std::unique_ptr<QEvent>> keys;
    keys.swap(m_heldKeys);
    for (const std::unique_ptr<QEvent> &key : keys)
        QCoreApplication::sendEvent(m_operator, key.get());
}

bool TalentDisplay::eventFilter(QObject *watched, QEvent *event)
{
    // The talent has nothing to type into: a key that reaches its window is the operator's,
    // taken there by whatever has the focus (the page, a field, a dialog). A window without
    // the keyboard has no focused item to take it: the key waits until it has the keyboard back.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (!key || watched != m_window || !m_operator)
        return QObject::eventFilter(watched, event);
    m_heldKeys.emplace_back(event->clone());
    if (QGuiApplication::focusWindow() == m_operator) {
        deliverHeldKeys();
    } else {
        m_holdExpiry.start();
        returnKeyboard();
    }
    return true;
}

QVariantList TalentDisplay::screens() const
{
    QVariantList list;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QSize size = screen->size();
        list.append(QVariantMap{
            {QStringLiteral("name"), screenId(screen)},
            {QStringLiteral("label"), QStringLiteral("%1 (%2×%3)").arg(screenId(screen)).arg(size.width()).arg(size.height())}});
    }
    return list;
}

void TalentDisplay::setOperatorWindow(QWindow *window)
{
    m_operator = window;
    if (window)
        connect(window, &QWindow::screenChanged, this, &TalentDisplay::updatePlacement);
    updatePlacement();
}

void TalentDisplay::present(QQuickWindow *window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window)
        return;
    // Only the user's closing counts: the page taking the window down with it does not close the display.
    connect(window, SIGNAL(closing(QQuickCloseEvent *)), this, SLOT(closedByUser()));
    window->installEventFilter(this);
    applyPlacement();
}

QScreen *TalentDisplay::screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screenId(screen) == name)
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

void TalentDisplay::updatePlacement()
{
    QStringList names;
    for (const QScreen *screen : QGuiApplication::screens())
        names.append(screenId(screen));
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QScreen *operatorScreen = m_operator ? m_operator->screen() : primary;
    const TalentPlacement placement = placeTalentDisplay(names, m_prefs.talentScreen(), screenId(operatorScreen), screenId(primary));
    emit screensChanged();
    if (placement == m_placement)
        return;
    m_placement = placement;
    emit placementChanged();
    applyPlacement();
}

void TalentDisplay::applyPlacement()
{
    if (!m_window)
        return;
    QScreen *screen = screenNamed(m_placement.screen);
    if (!screen)
        return;
    m_window->setScreen(screen);
    // A window in place of the screen it was meant for can be moved and sized.
    m_window->setFlag(Qt::FramelessWindowHint, m_placement.fullScreen);
    // Shown, never activated (showFullScreen() would activate it): the operator keeps the keyboard.
    if (m_placement.fullScreen) {
        m_window->setGeometry(screen->geometry());
        m_window->setWindowStates(Qt::WindowFullScreen);
        m_window->setVisible(true);
    } else {
        const QRect area = screen->availableGeometry();
        QRect frame(QPoint(), (area.size().toSizeF() * kWindowedShare).toSize());
        frame.moveCenter(area.center());
        m_window->setWindowStates(Qt::WindowNoState);
        m_window->setVisible(true);
        m_window->setGeometry(frame);
    }
    // A window manager stacks a window that does not take the focus under the one that has it.
    if (m_operator && screen == m_operator->screen())
        m_window->raise();
}

} // namespace vellumora::ui
