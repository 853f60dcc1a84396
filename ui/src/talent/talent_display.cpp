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
    updatePlacement();
}

void TalentDisplay::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    emit openChanged();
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
    applyPlacement();
    // The operator keeps the keyboard: the talent has nothing to type into.
    if (m_operator)
        m_operator->requestActivate();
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
    if (m_placement.fullScreen) {
        m_window->setGeometry(screen->geometry());
        m_window->showFullScreen();
        return;
    }
    const QRect area = screen->availableGeometry();
    QRect frame(QPoint(), (area.size().toSizeF() * kWindowedShare).toSize());
    frame.moveCenter(area.center());
    m_window->showNormal();
    m_window->setGeometry(frame);
}

} // namespace vellumora::ui
