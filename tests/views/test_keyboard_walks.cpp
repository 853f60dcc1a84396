/*
 * Sends real key events to one shared window and checks where the focus lands, whether it stays in
 * sight, whether it carries a ring, and whether colours contrast enough with what lies behind
 * them. The walks rest on step(), which presses Tab and returns an empty string or a sentence on
 * what went wrong, so a comparison with QString() prints the reason. The contrast tests read a
 * colour with colorOf(), build the backdrop with surfaceUnder() and compare the two with
 * contrast(). Preferences, popups and the current page outlive a test, so tests set the values
 * they rely on first, and cleanup() closes what is still open. The settings dialog and the actions
 * menu are reached through the teleprompter page, so tests that go to the editor must come back
 * before they use them.
 */
#include "core/router.h"
#include "i18n/i18n_store.h"
#include "prompter/teleprompter_store.h"
#include "settings/prefs_store.h"
#include "settings/presenter_prefs.h"
#include "views/ui_harness.h"

#include <QColor>
#include <QFont>
#include <QQmlExtensionPlugin>
#include <QQmlProperty>
#include <QTest>

#include <cmath>

// Plugins linked statically are left out of the program unless something refers to them; these
// lines make that reference, so that the QML modules can be loaded.
Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora::ui;

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &color)
{
    // Turns a stored sRGB channel (0 to 1) into linear light: a straight line near black, a power
    // curve above it. 0.5 becomes (0.555 / 1.055)^2.4, about 0.214.
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored, so a
    // translucent colour has to go through over() first.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour always goes on top of the fraction, so the order of the arguments doesn't
    // matter. White and black give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// A translucent colour laid over an opaque one.
QColor over(const QColor &top, const QColor &bottom)
{
    // Each channel is mixed by the top's alpha: white at alpha 0.5 over black gives 0.5 in each
    // channel. The result is opaque, and the bottom's own alpha isn't looked at.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

QColor colorOf(const QObject *object, const char *property = "color")
{
    // QQmlProperty follows dotted names such as "background.border.color", which
    // QObject::property() does not. It wants a non-const object, hence the cast, though nothing is
    // written. A null object or an unknown property gives an invalid colour.
    return object ? QQmlProperty::read(const_cast<QObject *>(object), QString::fromLatin1(property)).value<QColor>() : QColor();
}

// The fill an item is drawn with: its own colour (a rectangle), or its background's (a control).
QColor fillOf(const QQuickItem *item)
{
    // inherits() compares C++ class names through the whole chain, so a QML type built on
    // Rectangle matches too.
    if (item->inherits("QQuickRectangle"))
        return colorOf(item);
    // The lookup keeps plain items, which have no background, out of this branch. A control whose
    // background is null, or has no colour, still ends in an invalid colour.
    if (item->metaObject()->indexOfProperty("background") >= 0)
        return colorOf(item->property("background").value<QQuickItem *>());
    // An invalid colour means "draws no fill"; surfaceUnder() skips such layers.
    return {};
}

// What is seen through an item's surroundings: every fill from the item's parent down to the
// first opaque one (or the window), composed.
QColor surfaceUnder(const QQuickItem *item, QQuickWindow *window, bool withOwnFill)
{
    // Collected from the top down: the item's own fill first, then its ancestors'.
    QList<QColor> layers;
    // Wanted for something drawn on the item itself, such as its text. For an edge or underline
    // seen against its surroundings the own fill must stay out.
    if (withOwnFill)
        layers << fillOf(item);
    for (const QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        layers << fillOf(at);
        // Nothing beneath an opaque fill can show through, so the walk may end here. An opaque own
        // fill doesn't end it, but composing covers the layers under it anyway.
        if (layers.last().isValid() && layers.last().alpha() == 255)
            break;
    }
    // The window's colour is the lowest layer, so there is a result even when no ancestor has a
    // fill.
    QColor seen = window->color();
    // Composed from the bottom up, the reverse of the collecting order. With opaque red below and
    // white at alpha 0.5 above, red comes first and the result is (1, 0.5, 0.5).
    for (auto layer = layers.crbegin(); layer != layers.crend(); ++layer) {
        if (layer->isValid())
            seen = over(*layer, seen);
    }
    return seen;
}

// Searches the control and then its visual children, depth first, for an item named focusRing. The
// result is null when there is none or when those found are hidden.
QQuickItem *visibleRing(QQuickItem *control)
{
    // isVisible() is also false under a hidden parent. A hidden ring doesn't end the whole search:
    // the caller goes on with its siblings.
    if (control->objectName() == QLatin1String("focusRing"))
        return control->isVisible() ? control : nullptr;
    for (QQuickItem *child : control->childItems()) {
        if (QQuickItem *ring = visibleRing(child))
            return ring;
    }
    return nullptr;
}

// Names an item for a failure message; null is allowed, since the focus may be nowhere.
QString describe(const QQuickItem *item)
{
    if (!item)
        return QStringLiteral("nothing");
    QString name = item->objectName();
    // An unnamed item borrows the name of its nearest named ancestor, as in "in editorPage"; the
    // loop ends as soon as a name is found or the parents run out.
    for (const QQuickItem *up = item->parentItem(); name.isEmpty() && up; up = up->parentItem())
        name = up->objectName().isEmpty() ? QString() : QStringLiteral("in ") + up->objectName();
    // QML adds a suffix to the class names of its types, so the name is cut at the first
    // underscore: Button_QMLTYPE_12 becomes Button. The text is held to 30 characters to keep the
    // message on one line.
    return QStringLiteral("%1 [%2] \"%3\"")
        .arg(QString::fromLatin1(item->metaObject()->className()).section(QLatin1Char('_'), 0, 0), name,
             item->property("text").toString().left(30));
}

// Why the focused item is out of sight, or nothing: it lies within every scrolling panel
// around it and within the window, wherever it fits.
QString outOfSight(QQuickItem *item, QQuickWindow *window)
{
    // Goes on through all ancestors rather than stopping at the first panel, because panels can be
    // nested and an item shown by the inner one may still be cut off by the outer one.
    for (QQuickItem *area = item->parentItem(); area; area = area->parentItem()) {
        // An item taller than the panel can't be shown whole, so it isn't held against that panel.
        if (!area->inherits("QQuickFlickable") || item->height() > area->height())
            continue;
        // Mapped to the panel itself and not to its content, so the scroll position is already
        // counted in: 0 is the panel's upper edge. In a 300 px panel an item from 280 to 320 is
        // reported. Half a pixel is allowed for fractional positions, and only the vertical
        // direction is checked.
        const QRectF shown = item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
        if (shown.top() < -0.5 || shown.bottom() > area->height() + 0.5)
            return QStringLiteral("%1 at %2..%3 of a %4 px panel")
                .arg(describe(item))
                .arg(shown.top())
                .arg(shown.bottom())
                .arg(area->height());
    }
    // The same test against the window, which also covers items that lie in no scrolling panel.
    const QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (item->height() <= window->height() && (inWindow.top() < -0.5 || inWindow.bottom() > window->height() + 0.5))
        return QStringLiteral("%1 outside the window at %2..%3").arg(describe(item)).arg(inWindow.top()).arg(inWindow.bottom());
    return {};
}

// Decides where step() insists on a ring. Switches and tab buttons count, being abstract buttons;
// text fields don't, so they may show their focus in another way.
bool isControlWithRing(const QQuickItem *item)
{
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") || item->inherits("QQuickSlider");
}

} // namespace

// Qt Test runs the private slots in the order they are declared, calls a slot ending in _data
// first to get the rows for its test, and runs cleanup() after each row.
class TestKeyboardWalks : public QObject
{
    Q_OBJECT
    UiHarness m_ui;

    TeleprompterStore *store() const { return m_ui.root->teleprompterStore(); }
    PrefsStore *prefs() const { return m_ui.root->prefsStore(); }
    QQuickItem *item(const char *name) const { return m_ui.item(name); }
    // Looked up afresh on each call, because the page can be gone while the editor is shown.
    // dialog() and menu() use the result without a null check, so they may be called only while
    // the page exists.
    QQuickItem *page() const { return item("teleprompterPage"); }
    QObject *dialog() const { return page()->property("settingsDialog").value<QObject *>(); }
    QObject *menu() const { return page()->property("toolbar").value<QObject *>()->property("actionsMenu").value<QObject *>(); }
    QQuickItem *focused() const { return m_ui.window->activeFocusItem(); }
    // A popup is not an item itself. The visual parent of its contentItem is, and it serves as the
    // scope that step() keeps the focus in.
    static QQuickItem *popupItem(QObject *popup) { return popup->property("contentItem").value<QQuickItem *>()->parentItem(); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(m_ui.window, key, modifiers); }
    // Keys from the page itself, as after a click on the script.
    void keysToThePage()
    {
        // Only an active window has an active focus item, so the activation is waited for before
        // the focus is moved. Focusing the root item takes it off any control, which could
        // otherwise use up a letter key meant as a hotkey.
        m_ui.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_ui.window));
        m_ui.window->contentItem()->forceActiveFocus();
    }

    // One Tab (or Shift+Tab) that must move the focus to another item inside the scope, shown
    // in sight and, on a button, list or slider, with its ring; the failure names the item.
    QString step(QQuickItem *scope, bool back = false)
    {
        // The item focused before the step may lie outside the scope, as it does for the first Tab
        // into a popup; only the new one is tested against it.
        QQuickItem *before = focused();
        // Qt reports Shift+Tab as a key of its own, Backtab, with the Shift modifier still set.
        press(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QQuickItem *now = focused();
        if (!now || now == before)
            return QStringLiteral("the focus stays on ") + describe(before);
        // An item is not its own ancestor, so focus on the scope item itself counts as having
        // left.
        if (!scope->isAncestorOf(now))
            return QStringLiteral("the focus left for ") + describe(now);
        // Checked right after the key with no waiting, so a panel has to bring the focused item
        // into view at once, not at the end of an animation.
        if (const QString hidden = outOfSight(now, m_ui.window); !hidden.isEmpty())
            return hidden;
        if (isControlWithRing(now) && !visibleRing(now))
            return QStringLiteral("no focus ring on ") + describe(now);
        return {};
    }
    // Tabs on until the named item has the focus; every step is checked as above.
    QString tabTo(QQuickItem *scope, const QString &name, int limit = 400)
    {
        // Steps before it compares, so a target that already has the focus is found only after a
        // full round. The limit ends a walk whose target is never a Tab stop.
        for (int i = 0; i < limit; ++i) {
            if (const QString fault = step(scope); !fault.isEmpty())
                return fault;
            // The focus can't be null here, because step() has just reported success.
            if (focused()->objectName() == name)
                return {};
        }
        return QStringLiteral("%1 not reached in %2 steps").arg(name).arg(limit);
    }

    // Goes back to the teleprompter page by pressing the editor's own close button, so the editor
    // has to be open.
    void leaveTheEditor()
    {
        QQuickItem *closeButton = item("editorClose");
        QVERIFY(closeButton);
        closeButton->forceActiveFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        // The page is waited for first, since the next line reads a property through it. Its
        // started flag then tells that the page is ready for the next keys.
        QTRY_VERIFY(page());
        QTRY_VERIFY(page()->property("pageState").value<QObject *>()->property("started").toBool());
    }

    static void collectButtons(QQuickItem *from, QSet<QQuickItem *> &found)
    {
        // A button that is hidden, or lies under something hidden, is left out, because Tab can't
        // reach it and the walk would miss it.
        if (from->isVisible() && from->inherits("QQuickAbstractButton"))
            found.insert(from);
        for (QQuickItem *child : from->childItems())
            collectButtons(child, found);
    }

    void openSettingsByKey()
    {
        keysToThePage();
        press(Qt::Key_S);
        // In Qt Quick Controls a popup's opened turns true when its opening transition is over,
        // while visible is true from the start of opening to the end of closing. That is why tests
        // wait for opened to come in and for visible to go away.
        QTRY_VERIFY(dialog()->property("opened").toBool());
    }

private slots:
    void initTestCase()
    {
        // The window's size matters to the walks: step() measures against its height and against
        // the panels laid out inside it.
        QVERIFY(m_ui.open(800, 600));
        QTRY_VERIFY(!store()->contentRaw().isEmpty());
    }

    // A failed case leaves nothing open for the next one.
    void cleanup()
    {
        // A test that failed in the editor leaves no page behind. It has to be brought back before
        // the loop below, which reaches the popups through it.
        if (!page()) {
            m_ui.root->router()->navigate(QStringLiteral("/"));
            QTRY_VERIFY(page());
            QTRY_VERIFY(page()->property("pageState").value<QObject *>()->property("started").toBool());
        }
        // All three get close(), open or not; one that is already closed passes the wait at once.
        for (QObject *popup : {dialog(), menu(), page()->property("fileLoader").value<QObject *>()}) {
            QMetaObject::invokeMethod(popup, "close");
            QTRY_VERIFY(!popup->property("visible").toBool());
        }
        // Playback would go on moving the script during the next test, which may compare scroll
        // offsets or expect Space to start it.
        if (store()->isPlaying())
            store()->pause();
    }

    // From the tabs to the footer and round again, on every tab; Return chooses the tab,
    // Escape leaves. Nothing holds the focus, nothing takes it out of sight.
    void everySettingsTabIsWalkedByKeyboard_data()
    {
        // The row's number is both the index of the tab and the number of further Tabs that lead
        // to it from the first one.
        QTest::addColumn<int>("tab");
        for (int tab = 0; tab < 7; ++tab)
            QTest::newRow(qPrintable(QStringLiteral("tab %1").arg(tab))) << tab;
    }
    void everySettingsTabIsWalkedByKeyboard()
    {
        QFETCH(int, tab);
        openSettingsByKey();
        QQuickItem *scope = popupItem(dialog());
        QQuickItem *tabs = item("settingsTabs");
        // Accessible is an attached property, so its name can be resolved only with the item's QML
        // context.
        QCOMPARE(QQmlProperty(tabs, QStringLiteral("Accessible.name"), qmlContext(tabs)).read().toString(),
                 QStringLiteral("Settings sections"));
        QCOMPARE(step(scope), QString());
        QVERIFY2(focused()->inherits("QQuickTabButton"), qPrintable(describe(focused())));
        // The first Tab into the dialog must land on the current tab, which gives the steps below
        // a known start.
        QCOMPARE(tabs->property("currentItem").value<QQuickItem *>(), focused());
        // Each tab button is a Tab stop of its own. Row 3 steps three times from the first tab,
        // and Return must then make currentIndex 3; row 0 takes no step.
        for (int i = 0; i < tab; ++i)
            QCOMPARE(step(scope), QString());
        press(Qt::Key_Return);
        QTRY_COMPARE(tabs->property("currentIndex").toInt(), tab);
        // Return leaves the focus on the tab button, so its label can be read here to name the
        // picture.
        const QString tabName = focused()->property("text").toString();

        // This walk passes through all the controls of the chosen tab, and step() checks each of
        // them on the way. After the close icon come the footer's button and then the tabs again,
        // which closes the circle.
        QCOMPARE(tabTo(scope, QStringLiteral("settingsCloseIcon")), QString());
        QCOMPARE(step(scope), QString());
        QCOMPARE(focused()->objectName(), QStringLiteral("settingsClose"));
        QCOMPARE(step(scope), QString());
        QVERIFY2(focused()->inherits("QQuickTabButton"), qPrintable(describe(focused())));
        // One step back from the tabs must reach the footer, so the circle closes in the other
        // direction too.
        QCOMPARE(step(scope, true), QString());
        QCOMPARE(focused()->objectName(), QStringLiteral("settingsClose"));
        keepPicture(m_ui.window, QStringLiteral("keyboard-settings-") + tabName);

        press(Qt::Key_Escape);
        QTRY_VERIFY(!dialog()->property("visible").toBool());
    }

    // A list, a slider, a button and a switch changed by keyboard alone. Space and the arrows
    // keep driving the teleprompter; Return presses; an open list keeps its keys.
    void eachKindOfControlChangesByKeyboard()
    {
        // Known starting values: the checks below count on the first family in the list, on an
        // alignment other than right, and on a switch that is off.
        prefs()->setFontFamily(QStringLiteral("Roboto, sans-serif"));
        prefs()->setTextAlignment(QStringLiteral("left"));
        prefs()->setMirrorH(false);
        openSettingsByKey();
        QQuickItem *scope = popupItem(dialog());
        QObject *list = item("fontFamilyList");
        auto *popup = list->property("popup").value<QObject *>();

        QCOMPARE(tabTo(scope, QStringLiteral("fontFamilyList")), QString());
        press(Qt::Key_Space);
        QTRY_VERIFY(store()->isPlaying());
        QVERIFY2(!popup->property("visible").toBool(), "Space on a closed list plays only");
        press(Qt::Key_Space);
        QTRY_VERIFY(!store()->isPlaying());
        QVERIFY(!popup->property("visible").toBool());

        press(Qt::Key_Return);
        QTRY_VERIFY(popup->property("opened").toBool());
        // Kept to show that the two Down keys moved only inside the list and did not scroll the
        // script behind it.
        const double offset = store()->scrollOffset();
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        // The highlight starts on Roboto at index 0, so two Downs make it 2, which is the
        // Helvetica entry checked after Return.
        QCOMPARE(list->property("highlightedIndex").toInt(), 2);
        press(Qt::Key_Return);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(prefs()->fontFamily(), QStringLiteral("Helvetica, sans-serif"));
        QCOMPARE(store()->scrollOffset(), offset);
        QVERIFY(dialog()->property("opened").toBool());

        // Alt+Down is the second way to open the list. Escape then has two popups it could close
        // and must take the inner one, leaving the dialog open and the choice unchanged.
        press(Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(popup->property("opened").toBool());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QVERIFY2(dialog()->property("opened").toBool(), "Escape closes the open list first");
        QCOMPARE(prefs()->fontFamily(), QStringLiteral("Helvetica, sans-serif"));

        // The slider moves and the arrow's action runs as well.
        QCOMPARE(tabTo(scope, QStringLiteral("slider")), QString());
        // The name "slider" says nothing about which slider it is, so its place inside the font
        // size control is checked as well.
        QVERIFY(item("fontSizeControl")->isAncestorOf(focused()));
        const double font = prefs()->fontSizePx();
        const double speed = prefs()->speedPxPerSec();
        press(Qt::Key_Right);
        // One press of Right adds 2 px to the font size and, through the arrow's own action, also
        // raises the speed. The speed is put back afterwards.
        QTRY_COMPARE(prefs()->fontSizePx(), font + 2);
        QTRY_VERIFY(prefs()->speedPxPerSec() > speed);
        prefs()->setSpeedPxPerSec(speed);

        QCOMPARE(tabTo(scope, QStringLiteral("align-right")), QString());
        press(Qt::Key_Return);
        QTRY_COMPARE(prefs()->textAlignment(), QStringLiteral("right"));

        QCOMPARE(tabTo(scope, QStringLiteral("mirrorHSwitch")), QString());
        press(Qt::Key_Return);
        QTRY_VERIFY(prefs()->mirrorH());
        // On a switch Space toggles instead of starting playback, unlike on the closed list above.
        // Return has turned it on, so Space turns it off again and the preference ends as it
        // began.
        press(Qt::Key_Space);
        QTRY_VERIFY(!prefs()->mirrorH());
        QVERIFY(!store()->isPlaying());

        press(Qt::Key_Escape);
        QTRY_VERIFY(!dialog()->property("visible").toBool());
        prefs()->setTextAlignment(QStringLiteral("left"));
    }

    // The menu has a key of its own; every button comes into sight in turn, Return presses
    // it, and the same key closes the menu again.
    void theActionsMenuIsWalkedByKeyboard()
    {
        // Kept in one variable so that begin() and end() belong to the same container. The check
        // is that the key is among the listed hotkeys, and not merely that it works.
        const CustomHotkeyMapping listed = m_ui.root->presenterPrefs()->hotkeys();
        QVERIFY(std::any_of(listed.begin(), listed.end(),
                            [](const HotkeyDefinition &binding) { return binding.action == QLatin1String("open-actions"); }));
        prefs()->setTextAlignment(QStringLiteral("left"));
        keysToThePage();
        press(Qt::Key_M);
        QTRY_VERIFY(menu()->property("opened").toBool());
        QQuickItem *scope = popupItem(menu());
        QSet<QQuickItem *> buttons;
        collectButtons(item("actionsView"), buttons);
        // An empty set would pass the final comparison without proving anything, so a least number
        // of buttons is asked for first.
        QVERIFY(buttons.size() >= 17);
        QSet<QQuickItem *> seen;
        while (true) {
            QCOMPARE(step(scope), QString());
            // An item met for the second time means the round is complete. The loop needs no
            // limit, since there are finitely many items and a failing step() ends the test.
            if (seen.contains(focused()))
                break;
            seen.insert(focused());
            if (focused()->objectName() == QLatin1String("actionForwardLine") || focused()->objectName() == QLatin1String("actionSettings"))
                keepPicture(m_ui.window, QStringLiteral("keyboard-actions-") + focused()->objectName());
            // Return is tried in the middle of the walk: the alignment was set to left beforehand,
            // so the change shows, and the menu must stay open for the walk to go on.
            if (focused()->objectName() == QLatin1String("actionAlignRight")) {
                press(Qt::Key_Return);
                QTRY_COMPARE(prefs()->textAlignment(), QStringLiteral("right"));
                QVERIFY(menu()->property("opened").toBool());
            }
        }
        // With a set as its argument, contains() asks whether the whole set is included; other Tab
        // stops in the menu may have been seen as well.
        QVERIFY2(seen.contains(buttons), "every button of the menu takes the focus in turn");
        press(Qt::Key_M);
        QTRY_VERIFY(!menu()->property("visible").toBool());
        prefs()->setTextAlignment(QStringLiteral("left"));
    }

    // The menu's own settings view scrolls inside the scrolling sheet: both follow the focus.
    void theMenusSettingsViewIsWalkedByKeyboard_data()
    {
        QTest::addColumn<QString>("tab");
        for (const char *tab : {"appearance", "controls", "cloud", "about"})
            QTest::newRow(tab) << tab;
    }
    void theMenusSettingsViewIsWalkedByKeyboard()
    {
        QFETCH(QString, tab);
        // Set before the menu opens, so that it comes up with the settings view and the row's tab
        // already showing.
        menu()->setProperty("settingsViewShown", true);
        menu()->setProperty("activeSettingsTab", tab);
        keysToThePage();
        press(Qt::Key_M);
        QTRY_VERIFY(menu()->property("opened").toBool());
        QQuickItem *scope = popupItem(menu());
        QQuickItem *tabs = item("sheetTabs");
        QCOMPARE(QQmlProperty(tabs, QStringLiteral("Accessible.name"), qmlContext(tabs)).read().toString(),
                 QStringLiteral("Settings sections"));
        QSet<QQuickItem *> seen;
        // Ends at the first item met twice; the limit keeps a walk that never repeats from running
        // on.
        for (int i = 0; i < 400; ++i) {
            QCOMPARE(step(scope), QString());
            if (seen.contains(focused()))
                break;
            seen.insert(focused());
        }
        QVERIFY(seen.contains(focused()));
        QVERIFY(seen.size() > 5);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!menu()->property("visible").toBool());
        // The menu keeps this property after it closes, and the tests that expect the view with
        // the action buttons would otherwise open it on the settings.
        menu()->setProperty("settingsViewShown", false);
    }

    // The other dialogs and sheets: Tab goes round each of them, and Escape leaves.
    void theOtherDialogsAreWalkedByKeyboard_data()
    {
        QTest::addColumn<QString>("popup");
        for (const char *popup : {"fileLoader", "openSheet", "saveSheet", "optionsSheet", "unsavedChangesDialog"})
            QTest::newRow(popup) << popup;
    }
    void theOtherDialogsAreWalkedByKeyboard()
    {
        QFETCH(QString, popup);
        keysToThePage();
        QObject *shown = nullptr;
        if (popup == QLatin1String("fileLoader")) {
            press(Qt::Key_F);
            shown = page()->property("fileLoader").value<QObject *>();
        } else {
            press(Qt::Key_E);
            QTRY_VERIFY(item("editorPage"));
            // The row's name is also the name of the property on the editor page that holds the
            // popup. The temporary byte array lives until the end of the statement, so the pointer
            // into it stays valid for the call.
            shown = item("editorPage")->property(popup.toLatin1().constData()).value<QObject *>();
            // Opened by its own method, so that the row doesn't depend on which button or state
            // would normally bring the popup up.
            QMetaObject::invokeMethod(shown, "open");
        }
        QTRY_VERIFY(shown->property("opened").toBool());
        QQuickItem *scope = popupItem(shown);
        QSet<QQuickItem *> seen;
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(step(scope), QString());
            if (seen.contains(focused()))
                break;
            seen.insert(focused());
        }
        QVERIFY(seen.contains(focused()));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!shown->property("visible").toBool());
        // The editor's popups leave the editor open behind them, whereas the file loader belongs
        // to the teleprompter page.
        if (popup != QLatin1String("fileLoader"))
            leaveTheEditor();
    }

    // Tab indents in the editor's text, so the text says how to leave it; Shift+Tab does.
    void theEditorTextIsLeftWithShiftTab()
    {
        keysToThePage();
        press(Qt::Key_E);
        QTRY_VERIFY(item("editorPage"));
        QQuickItem *area = item("editorTextArea");
        QQuickItem *close = item("editorClose");
        // Starts from a known button instead of from wherever the editor puts the focus. The text
        // must then be reached within ten Tabs.
        close->forceActiveFocus(Qt::TabFocusReason);
        for (int i = 0; i < 10 && focused() != area; ++i)
            QCOMPARE(step(item("editorPage")), QString());
        QCOMPARE(focused(), area);
        const QQmlProperty tip(area, QStringLiteral("ToolTip.visible"), qmlContext(area));
        QTRY_VERIFY(tip.read().toBool());
        QCOMPARE(QQmlProperty(area, QStringLiteral("ToolTip.text"), qmlContext(area)).read().toString(),
                 QStringLiteral("Tab indents the text; Shift+Tab leaves it."));
        // Compared as lengths: one Tab adds two characters and keeps the focus, and the two
        // Backspaces take them out again, so the text is as long as before when the editor is
        // closed.
        const int length = area->property("length").toInt();
        press(Qt::Key_Tab);
        QCOMPARE(focused(), area);
        QCOMPARE(area->property("length").toInt(), length + 2);
        press(Qt::Key_Backspace);
        press(Qt::Key_Backspace);
        QCOMPARE(step(item("editorPage"), true), QString());
        QVERIFY2(focused()->inherits("QQuickAbstractButton"), qPrintable(describe(focused())));
        // The hint goes with the focus: it is read without waiting, right after the step out.
        QVERIFY(!tip.read().toBool());
        leaveTheEditor();
    }

    // The ring is there for keyboard focus only, and stands out 3:1 from what lies around it.
    void theFocusRingStandsOut_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("name");
        // In each row the view tells what has to be opened first, and the name is the object name
        // of the control that gets the focus.
        QTest::newRow("toolbar: play") << "page"
                                       << "playPause";
        QTest::newRow("toolbar: faster") << "page"
                                         << "speedUp";
        QTest::newRow("toolbar: more") << "page"
                                       << "moreButton";
        QTest::newRow("actions menu: button") << "menu"
                                              << "actionHome";
        // The test sets the alignment to left before it opens the menu, which is what makes this
        // button the active one.
        QTest::newRow("actions menu: active button") << "menu"
                                                     << "actionAlignLeft";
        QTest::newRow("actions menu: handle") << "menu"
                                              << "sheetHandle";
        // The name "tab" is not looked up as an object name; the test takes the tab bar's current
        // item for it.
        QTest::newRow("settings: tab") << "settings"
                                       << "tab";
        QTest::newRow("settings: blue Close") << "settings"
                                              << "settingsClose";
        QTest::newRow("settings: close icon") << "settings"
                                              << "settingsCloseIcon";
        QTest::newRow("settings: tool button") << "settings"
                                               << "align-center";
        QTest::newRow("settings: flat button") << "settings"
                                               << "colorButton";
        QTest::newRow("settings: list") << "settings"
                                        << "fontFamilyList";
        QTest::newRow("settings: switch") << "settings"
                                          << "mirrorHSwitch";
        QTest::newRow("settings: slider") << "settings"
                                          << "slider";
        QTest::newRow("editor toolbar") << "editor"
                                        << "editorNew";
    }
    void theFocusRingStandsOut()
    {
        QFETCH(QString, view);
        QFETCH(QString, name);
        prefs()->setTextAlignment(QStringLiteral("left"));
        keysToThePage();
        if (view == QLatin1String("menu")) {
            QMetaObject::invokeMethod(menu(), "open");
            QTRY_VERIFY(menu()->property("opened").toBool());
        } else if (view == QLatin1String("settings")) {
            openSettingsByKey();
        } else if (view == QLatin1String("editor")) {
            press(Qt::Key_E);
            QTRY_VERIFY(item("editorPage"));
        }
        QQuickItem *control = name == QLatin1String("tab") ? item("settingsTabs")->property("currentItem").value<QQuickItem *>()
                                                           : item(name.toLatin1().constData());
        QVERIFY(control);
        // Brings the control into its panel's visible part, so that the picture taken later can
        // show the ring.
        UiHarness::scrollIntoView(control);
        // The reason given with the focus decides whether a control shows it as keyboard focus. A
        // mouse reason must leave the ring hidden.
        control->forceActiveFocus(Qt::MouseFocusReason);
        QVERIFY2(!visibleRing(control), "a click leaves no ring");
        // The control already has the focus, so it is dropped first; the next line is then a real
        // change of focus with Tab as its reason.
        control->setFocus(false);
        control->forceActiveFocus(Qt::TabFocusReason);
        QQuickItem *ring = visibleRing(control);
        QVERIFY2(ring, qPrintable(describe(control)));
        const QColor ringColor = colorOf(ring, "border.color");
        // A ring inside the control lies on the control's own fill.
        const bool inside = ring->width() < control->width();
        // A ring narrower than its control lies within it, so the backdrop starts with the ring's
        // own fill and takes in the control's. A wider ring lies outside, so the backdrop starts
        // at the control's parent.
        const QColor around = surfaceUnder(inside ? ring : control, m_ui.window, inside);
        const double ratio = contrast(ringColor, around);
        keepPicture(m_ui.window, QStringLiteral("focus-ring-") + name);
        // The ratio and both colours are held as values by now, so the view can be closed before
        // the verdict, and a row with too little contrast leaves nothing open.
        if (view == QLatin1String("settings")) {
            press(Qt::Key_Escape);
            QTRY_VERIFY(!dialog()->property("visible").toBool());
        } else if (view == QLatin1String("menu")) {
            QMetaObject::invokeMethod(menu(), "close");
            QTRY_VERIFY(!menu()->property("visible").toBool());
        } else if (view == QLatin1String("editor")) {
            leaveTheEditor();
        }
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(ringColor.name(), around.name()).arg(ratio, 0, 'f', 2)));
    }

    // Texts and edges that were faint on the dark dialogs and the white editor: 4.5:1 for
    // text, 3:1 for the edge of a field or list; the speed unit is large enough to read.
    void textsAndEdgesReachTheirContrast_data()
    {
        // The property may be a dotted path to the colour under test. onOwnFill says whether the
        // item's own fill lies behind that colour, and minimum is the least ratio that passes.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("property");
        QTest::addColumn<bool>("onOwnFill");
        QTest::addColumn<double>("minimum");
        QTest::newRow("key field placeholder") << "controls"
                                               << "hotkeyField"
                                               << "placeholderTextColor" << true << 4.5;
        QTest::newRow("key field edge") << "controls"
                                        << "hotkeyField"
                                        << "background.border.color" << false << 3.0;
        QTest::newRow("number field placeholder") << "behavior"
                                                  << "numberInput"
                                                  << "placeholderTextColor" << false << 4.5;
        // Here the background is the underline itself. With the own fill counted in, the colour
        // would be compared with itself, and the ratio would be 1.
        QTest::newRow("number field underline") << "behavior"
                                                << "numberInput"
                                                << "background.color" << false << 3.0;
        QTest::newRow("font size field underline") << "appearance"
                                                   << "numberField"
                                                   << "background.color" << false << 3.0;
        QTest::newRow("list edge") << "appearance"
                                   << "fontFamilyList"
                                   << "background.border.color" << false << 3.0;
        QTest::newRow("auto-import chip") << "import"
                                          << "autoImportChip"
                                          << "color" << true << 4.5;
        QTest::newRow("import file field placeholder") << "import"
                                                       << "fileField"
                                                       << "placeholderTextColor" << false << 4.5;
        QTest::newRow("editor placeholder") << "editor"
                                            << "editorTextArea"
                                            << "placeholderTextColor" << true << 4.5;
    }
    void textsAndEdgesReachTheirContrast()
    {
        QFETCH(QString, view);
        QFETCH(QString, name);
        QFETCH(QString, property);
        QFETCH(bool, onOwnFill);
        QFETCH(double, minimum);
        keysToThePage();
        QObject *popup = nullptr;
        if (view == QLatin1String("import")) {
            press(Qt::Key_F);
            popup = page()->property("fileLoader").value<QObject *>();
            QTRY_VERIFY(popup->property("opened").toBool());
        } else if (view == QLatin1String("editor")) {
            press(Qt::Key_E);
            QTRY_VERIFY(item("editorPage"));
        } else {
            popup = dialog();
            // Has to be set before open(). For these rows the view is also the name of the
            // settings tab to start on.
            popup->setProperty("initialTab", view);
            QMetaObject::invokeMethod(popup, "open");
            QTRY_VERIFY(popup->property("opened").toBool());
        }
        QQuickItem *target = nullptr;
        // The assignment is repeated with each retry, because the item may come into being only
        // after the popup has opened. The inner parentheses mark it as intended.
        QTRY_VERIFY((target = item(name.toLatin1().constData())));
        const QColor shown = colorOf(target, property.toLatin1().constData());
        // An invalid colour would be calculated with as black and could pass on a light surface,
        // so a property that doesn't resolve has to fail here.
        QVERIFY2(shown.isValid(), qPrintable(property));
        const QColor around = surfaceUnder(target, m_ui.window, onOwnFill);
        // Text can be translucent, so it is laid over its backdrop first. White at alpha 0.5 on
        // black counts as mid-grey with a ratio of about 5.3, not as white with 21.
        const double ratio = contrast(over(shown, around), around);
        if (view == QLatin1String("editor")) {
            leaveTheEditor();
        } else {
            QMetaObject::invokeMethod(popup, "close");
            QTRY_VERIFY(!popup->property("visible").toBool());
        }
        QVERIFY2(ratio >= minimum,
                 qPrintable(QStringLiteral("%1 on %2: %3:1").arg(shown.name(QColor::HexArgb), around.name()).arg(ratio, 0, 'f', 2)));
    }

    void theSpeedUnitIsReadable()
    {
        QQuickItem *unit = item("speedUnit");
        QVERIFY(unit);
        // pixelSize() is -1 for a font sized in points, so the check also demands a size given in
        // pixels.
        QVERIFY(unit->property("font").value<QFont>().pixelSize() >= 11);
        const QColor text = colorOf(unit);
        QColor shown = text;
        // The item's opacity dims the text on top of its colour's alpha, and the two multiply:
        // alpha 0.8 at opacity 0.5 is seen as 0.4.
        shown.setAlphaF(float(text.alphaF() * unit->opacity()));
        const QColor around = surfaceUnder(unit, m_ui.window, false);
        QVERIFY(contrast(over(shown, around), around) >= 4.5);
    }

    // The rings as a person sees them, in a language with short and one with long labels.
    void picturesOfFocusRings_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en-US";
        QTest::newRow("German") << "de-DE";
    }
    void picturesOfFocusRings()
    {
        QFETCH(QString, language);
        // These rows are for looking at and take time, so they run only when the variable is set
        // to something.
        if (qEnvironmentVariableIsEmpty("VELLUMORA_VIEW_SHOTS"))
            QSKIP("VELLUMORA_VIEW_SHOTS is not set");
        m_ui.root->i18nStore()->changeLanguage(language);
        // Focuses a named item as Tab would and waits for its ring before the picture is taken. A
        // failed check inside returns from the lambda, not from the test.
        const auto shoot = [&](const char *name, const QString &what) {
            QQuickItem *target = item(name);
            QVERIFY(target);
            target->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY(visibleRing(target));
            keepPicture(m_ui.window, QStringLiteral("focus-%1-%2").arg(what, language));
        };
        keysToThePage();
        shoot("moreButton", QStringLiteral("toolbar"));

        press(Qt::Key_M);
        QTRY_VERIFY(menu()->property("opened").toBool());
        shoot("actionMirrorV", QStringLiteral("actions-menu"));
        QMetaObject::invokeMethod(menu(), "close");
        QTRY_VERIFY(!menu()->property("visible").toBool());

        openSettingsByKey();
        // The first Tab lands on the current settings tab and the second on the next one, so the
        // picture shows the ring on a tab that isn't the chosen one.
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QTRY_VERIFY(visibleRing(focused()));
        keepPicture(m_ui.window, QStringLiteral("focus-settings-tabs-") + language);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!dialog()->property("visible").toBool());

        keysToThePage();
        press(Qt::Key_F);
        QObject *loader = page()->property("fileLoader").value<QObject *>();
        QTRY_VERIFY(loader->property("opened").toBool());
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        keepPicture(m_ui.window, QStringLiteral("focus-import-") + language);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!loader->property("visible").toBool());

        keysToThePage();
        press(Qt::Key_E);
        QTRY_VERIFY(item("editorPage"));
        shoot("editorSave", QStringLiteral("editor-toolbar"));
        QQuickItem *area = item("editorTextArea");
        area->forceActiveFocus(Qt::TabFocusReason);
        // ToolTip.toolTip gives the shared tip object behind the attached properties. Its opened
        // can be waited for, so the picture shows the tip fully faded in.
        auto *tip = QQmlProperty(area, QStringLiteral("ToolTip.toolTip"), qmlContext(area)).read().value<QObject *>();
        QVERIFY(tip);
        QTRY_VERIFY(tip->property("opened").toBool());
        keepPicture(m_ui.window, QStringLiteral("focus-editor-text-") + language);
        leaveTheEditor();
        // The language belongs to the shared window, so it is set back to English for whatever
        // runs next.
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included after
// it, at the end.
VELLUMORA_VIEW_TEST_MAIN(TestKeyboardWalks)
#include "test_keyboard_walks.moc"
