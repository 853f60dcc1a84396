#pragma once

#include "talent/talent_placement.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <memory>
#include <vector>

class QQuickWindow;
class QScreen;
class QWindow;

namespace vellumora::ui {

class PresenterPrefs;

// Whether the talent display is open and where it stands. The window itself belongs to the
// teleprompter page; once built it is handed here to be placed and shown, and it is placed
// again whenever screens come or go, the primary screen changes, the operator's window moves
// to another screen or another screen is chosen. The operator's window keeps the keyboard:
// the talent window is shown without being activated, gives the keyboard back when a window
// manager hands it over all the same, and passes on any key that reaches it.
class TalentDisplay : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged FINAL)
    // The screens connected now, as maps {name, label}.
    Q_PROPERTY(QVariantList screens READ screens NOTIFY screensChanged FINAL)
    // Where the display goes: the screen's name and whether it fills it.
    Q_PROPERTY(QString placedOn READ placedOn NOTIFY placementChanged FINAL)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY placementChanged FINAL)
public:
    // The size of the window on the primary screen, as a share of that screen.
    static constexpr double kWindowedShare = 0.6;
    // How long keys typed while the talent window has the keyboard wait for the operator's.
    static constexpr int kKeyHoldMs = 500;

    explicit TalentDisplay(PresenterPrefs &prefs, QObject *parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    Q_INVOKABLE void toggle() { setOpen(!m_open); }
    QVariantList screens() const;
    QString placedOn() const { return m_placement.screen; }
    bool fullScreen() const { return m_placement.fullScreen; }

    void setOperatorWindow(QWindow *window);
    // The talent window, built hidden: placed and shown here. Closing it closes the display.
    Q_INVOKABLE void present(QQuickWindow *window);

signals:
    void openChanged();
    void screensChanged();
    void placementChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void closedByUser() { setOpen(false); }

private:
    void updatePlacement();
    void applyPlacement();
    void returnKeyboard();
    void deliverHeldKeys();
    static QScreen *screenNamed(const QString &name);

    PresenterPrefs &m_prefs;
    QPointer<QWindow> m_operator;
    QPointer<QQuickWindow> m_window;
    TalentPlacement m_placement;
    bool m_open = false;
    std::vector<std::unique_ptr<QEvent>> m_heldKeys;
    QTimer m_holdExpiry;
};

} // namespace vellumora::ui
