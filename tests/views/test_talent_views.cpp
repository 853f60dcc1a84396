/*
 * Drives the application through one shared UI harness and checks the talent's window against the
 * operator's: where it is placed, which window gets the keyboard, and whether both show the same
 * text. Settings and playback are changed through the objects under h.root, and the effects are
 * read back from QML items by object name and property. The harness is opened once with a
 * generated script, so the tests share its stores and preferences and put back most of what they
 * change before they end. Extra monitors are simulated by handing platform screens to Qt. The
 * placement table alone calls a plain function and needs no window.
 */
#include "talent/talent_display.h"
#include "talent/talent_placement.h"
#include "settings/prefs_store.h"
#include "settings/presenter_prefs.h"
#include "prompter/teleprompter_store.h"
#include "i18n/i18n_store.h"
#include "views/ui_harness.h"

#include <QFont>
#include <QQmlExtensionPlugin>
#include <QScreen>
#include <QTest>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

// In a static build nothing else refers to the QML plugins, so the linker would drop them and
// their modules could not be found at run time.
Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora::ui;

namespace {
// Where a script view reads: the block under its reading line and how far into it, in
// pixels of that view; block -1 between blocks.
struct Reading
{
    int block = -1;
    double fraction = 0;
    double blockHeight = 0;
};

// The position is kept as a share of the block, so windows with different type sizes can be
// compared. With viewportTop 900 and readingLine 150, y is 1050; in a block from 1000 to 1200 that
// gives fraction 0.25. The height is returned too, so that a difference in fraction can be turned
// back into pixels.
Reading readingOf(QQuickItem *script)
{
    const double y = script->property("viewportTop").toDouble() + script->property("readingLine").toDouble();
    Reading reading;
    QMetaObject::invokeMethod(script, "blockAt", Q_RETURN_ARG(int, reading.block), Q_ARG(double, y));
    QRectF rect;
    QMetaObject::invokeMethod(script, "blockRect", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, reading.block));
    reading.blockHeight = rect.height();
    // A block without height gives fraction 0 instead of a division by zero.
    reading.fraction = rect.height() > 0 ? (y - rect.top()) / rect.height() : 0;
    return reading;
}

// A monitor plugged in beside the platform's own screen.
class PluggedScreen : public QPlatformScreen
{
public:
    PluggedScreen(QString name, QRect geometry) : m_name(std::move(name)), m_geometry(geometry) {}
    QRect geometry() const override { return m_geometry; }
    // Has to agree with the format below: RGB32 takes 32 bits a pixel.
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_RGB32; }
    QString name() const override { return m_name; }

private:
    QString m_name;
    QRect m_geometry;
};

// Each part is a heading and two paragraphs, three blocks, so six parts make the 18 blocks the
// tests wait for. A change here has to be carried over to those counts.
QString longScript()
{
    const QString paragraph = QStringLiteral("Words to read slowly and clearly, one line after the other. ").repeated(10);
    QString script;
    for (int section = 1; section <= 6; ++section)
        script += QStringLiteral("## Part %1\n\n%2\n\n%2\n\n").arg(section).arg(paragraph);
    return script;
}
} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot it is named after, which then runs once for each row.
class TestTalentViews : public QObject
{
    Q_OBJECT
    UiHarness h;

    TalentDisplay &talent() const { return *h.root->talentDisplay(); }
    QQuickWindow *talentWindow() const
    {
        // Null while the loader holds no item, and that is how the tests see that the display has
        // really gone. Ask again after each opening or closing instead of keeping the pointer.
        return qobject_cast<QQuickWindow *>(h.item("talentDisplayLoader")->property("item").value<QObject *>());
    }
    // Both windows hold items called scriptView and teleprompterFrame; starting at the talent
    // window's content keeps them apart. The display has to be open, as the window is used without
    // a null check.
    QQuickItem *talentItem(const char *name) const { return UiHarness::findItem(talentWindow()->contentItem(), QString::fromLatin1(name)); }
    QQuickItem *operatorScript() const { return h.item("scriptView"); }
    QQuickItem *talentScript() const { return talentItem("scriptView"); }

    bool openTalent()
    {
        // Opens it through the state, not the hotkey, so tests that are not about keys do not
        // depend on which window has the keyboard. The wait gives up and returns false if the
        // window is not exposed in time.
        talent().setOpen(true);
        return QTest::qWaitFor([&] { return talentWindow() && talentWindow()->isExposed(); });
    }

    QObject *settingsDialog() const { return h.item("teleprompterPage")->property("settingsDialog").value<QObject *>(); }
    void click(QQuickItem *target)
    {
        // The click is sent to a point in the window, so a target scrolled out of sight has to be
        // brought into view before its centre is worked out.
        UiHarness::scrollIntoView(target);
        QTest::mouseClick(h.window, Qt::LeftButton, {}, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Keys typed on the talent window, as a window manager hands them to whichever window has
    // the keyboard.
    void typeOnTalent(const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> &keys)
    {
        // The event names its window, so it arrives there whether or not that window has the
        // keyboard.
        for (const auto &[key, modifiers] : keys)
            QTest::keyClick(talentWindow(), key, modifiers);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(h.open(1000, 700));
        QTRY_VERIFY(h.item("scriptView"));
        // Keys act once the page has started; a key sent before is lost, however long one waits.
        QTRY_VERIFY_WITH_TIMEOUT(h.item("teleprompterPage")->property("pageState").value<QObject *>()->property("started").toBool(), 15000);
        h.root->teleprompterStore()->setContent(longScript());
        // The script is laid out some time after the content is set. Block positions are read by
        // later tests, so the set-up ends only when the count is right and no layout is pending.
        QTRY_COMPARE(operatorScript()->property("blockCount").toInt(), 18);
        QTRY_VERIFY(!operatorScript()->property("layoutPending").toBool());
    }

    void placementFollowsTheScreens_data()
    {
        QTest::addColumn<QStringList>("screens");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("fullScreen");
        // The operator's window is on "A", the primary screen.
        QTest::newRow("one screen, none chosen: a window") << QStringList{"A"} << ""
                                                           << "A" << false;
        QTest::newRow("a second screen, none chosen: it") << QStringList{"A", "B"} << ""
                                                          << "B" << true;
        QTest::newRow("the chosen one") << QStringList{"A", "B", "C"} << "C"
                                        << "C" << true;
        // An explicit choice wins over keeping clear of the operator: the display goes full screen
        // on the very screen the operator works on.
        QTest::newRow("the operator's own, when chosen") << QStringList{"A", "B"} << "A"
                                                         << "A" << true;
        // B is free here, yet it is not taken in place of the missing C. Only when no screen is
        // chosen does the display pick another one by itself.
        QTest::newRow("the chosen one unplugged: a window on the primary") << QStringList{"A", "B"} << "C"
                                                                           << "A" << false;
    }

    void placementFollowsTheScreens()
    {
        QFETCH(QStringList, screens);
        QFETCH(QString, chosen);
        QFETCH(QString, screen);
        QFETCH(bool, fullScreen);
        // The parentheses around the expected value keep the comma in its braces from splitting
        // the macro's arguments.
        QCOMPARE(placeTalentDisplay(screens, chosen, QStringLiteral("A"), QStringLiteral("A")), (TalentPlacement{screen, fullScreen}));
    }

    // The key opens the display in a window here (there is one screen), and closes it.
    void theKeyOpensAndClosesTheTalentDisplay()
    {
        // On a loaded machine the window may not have the keyboard yet.
        QTRY_VERIFY(QGuiApplication::focusWindow());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_T);
        QTRY_VERIFY_WITH_TIMEOUT(talentWindow() && talentWindow()->isExposed(), 15000);
        QVERIFY(talent().isOpen());
        QVERIFY(!talent().fullScreen());
        QScreen *primary = QGuiApplication::primaryScreen();
        // The display reports its screen by the same name that the list of screens offers, so the
        // two can be compared directly.
        QCOMPARE(talent().placedOn(), talent().screens().first().toMap().value("name").toString());
        const QRect area = primary->availableGeometry();
        // Measured against the available area, which leaves out space reserved by the desktop,
        // such as a task bar.
        QCOMPARE(talentWindow()->geometry().center(), area.center());
        QCOMPARE(talentWindow()->width(), qRound(area.width() * TalentDisplay::kWindowedShare));
        QVERIFY(!(talentWindow()->flags() & Qt::FramelessWindowHint));
        // Only the script: no toolbar, no band grips.
        QVERIFY(!talentItem("floatingToolbar"));
        // Unlike the toolbar, which must not exist at all, the grip exists in this window and is
        // hidden.
        QVERIFY(!talentItem("bandHandle-left")->isVisible());
        keepPicture(talentWindow(), QStringLiteral("talent-window"));

        // The focus window is asked for again, as opening the display may have moved the keyboard;
        // the key has to close it from wherever the keyboard is now.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_T);
        QTRY_VERIFY(!talentWindow());
        QVERIFY(!talent().isOpen());
    }

    // Chosen by name, the screen takes the display full screen and frameless; a screen that
    // is not there leaves it in a window on the primary one.
    void theChosenScreenTakesItFullScreen()
    {
        QVERIFY(openTalent());
        QScreen *primary = QGuiApplication::primaryScreen();
        // The platform here names no screen: it goes by its place.
        const QString primaryId = talent().screens().first().toMap().value("name").toString();
        QCOMPARE(primaryId, primary->name().isEmpty() ? QStringLiteral("#1") : primary->name());
        // The choice is changed while the display is open, so the existing window has to move
        // without being closed and opened again.
        h.root->presenterPrefs()->setTalentScreen(primaryId);
        QTRY_COMPARE(talentWindow()->visibility(), QWindow::FullScreen);
        QVERIFY(talent().fullScreen());
        QCOMPARE(talentWindow()->geometry(), primary->geometry());
        QVERIFY(talentWindow()->flags() & Qt::FramelessWindowHint);

        h.root->presenterPrefs()->setTalentScreen(QStringLiteral("unplugged"));
        QTRY_VERIFY(talentWindow()->visibility() != QWindow::FullScreen);
        QVERIFY(!talent().fullScreen());
        QCOMPARE(talent().placedOn(), primaryId);
        h.root->presenterPrefs()->setTalentScreen(QString());
        talent().setOpen(false);
        QTRY_VERIFY(!talentWindow());
    }

    // A monitor plugged in takes the display full screen, as chosen or on its own; unplugged,
    // the display goes back to a window on the primary screen.
    void theDisplayFollowsScreensComingAndGoing_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("the chosen screen") << "Studio-2";
        QTest::newRow("none chosen") << "";
    }

    void theDisplayFollowsScreensComingAndGoing()
    {
        QFETCH(QString, chosen);
        h.root->presenterPrefs()->setTalentScreen(chosen);
        QVERIFY(openTalent());
        // Both rows start from the same place: with one screen, neither a missing Studio-2 nor no
        // choice at all gives full screen.
        QVERIFY(!talent().fullScreen());
        QScreen *primary = QGuiApplication::primaryScreen();

        // QRect::right() is the last column inside the rectangle, hence the + 1: a primary screen
        // 800 wide at 0 has right() 799, and the new one starts at 800, side by side without
        // overlap.
        auto *plugged = new PluggedScreen(QStringLiteral("Studio-2"), QRect(primary->geometry().right() + 1, 0, 1024, 768));
        QWindowSystemInterface::handleScreenAdded(plugged);
        QTRY_VERIFY(talent().fullScreen());
        QCOMPARE(talent().placedOn(), QStringLiteral("Studio-2"));
        QCOMPARE(talentWindow()->screen()->name(), QStringLiteral("Studio-2"));
        QTRY_COMPARE(talentWindow()->visibility(), QWindow::FullScreen);
        QCOMPARE(talentWindow()->geometry(), QRect(primary->geometry().right() + 1, 0, 1024, 768));
        QCOMPARE(talent().screens().size(), 2);

        // Qt deletes the platform screen here along with its QScreen, so the test does not delete
        // it and must not use the pointer afterwards.
        QWindowSystemInterface::handleScreenRemoved(plugged);
        QTRY_VERIFY(!talent().fullScreen());
        QCOMPARE(talentWindow()->screen(), primary);
        QTRY_VERIFY(talentWindow()->visibility() != QWindow::FullScreen);
        // A window left at its old coordinates would now lie outside every screen, so the whole of
        // it has to fit on the primary one.
        QVERIFY(primary->availableGeometry().contains(talentWindow()->geometry()));
        // Checked on its own because Qt moves the windows of a removed screen to the primary one
        // but does not always show them again.
        QVERIFY(talentWindow()->isVisible());
        QCOMPARE(talent().screens().size(), 1);
        h.root->presenterPrefs()->setTalentScreen(QString());
        talent().setOpen(false);
        QTRY_VERIFY(!talentWindow());
    }

    // Full screen on a second screen, the talent window takes no keyboard: what is typed on it,
    // even once the window system has given it the keyboard anyway, is typed where the operator
    // is (the page, a settings field, the hotkey recorder), and the operator's window has the
    // keyboard back, also once the display is closed.
    void theOperatorKeepsTheKeyboard_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("talentHandedTheKeyboard");
        // Makes six rows: each of the three targets once with the keyboard left alone and once
        // with it forced onto the talent window.
        for (const char *target : {"the page", "a number field", "the hotkey recorder"}) {
            QTest::addRow("%s", target) << target << false;
            QTest::addRow("%s, the talent window handed the keyboard", target) << target << true;
        }
    }

    void theOperatorKeepsTheKeyboard()
    {
        QFETCH(QString, target);
        QFETCH(bool, talentHandedTheKeyboard);
        TeleprompterStore *store = h.root->teleprompterStore();
        PrefsStore *prefs = h.root->prefsStore();
        store->toHome();
        QScreen *primary = QGuiApplication::primaryScreen();
        auto *plugged = new PluggedScreen(QStringLiteral("Studio-2"), QRect(primary->geometry().right() + 1, 0, 1024, 768));
        QWindowSystemInterface::handleScreenAdded(plugged);
        // The operator's window needs the keyboard before the display opens, or getting it back
        // afterwards would prove nothing.
        QTRY_COMPARE(QGuiApplication::focusWindow(), h.window);
        QTest::keyClick(h.window, Qt::Key_T);
        QTRY_VERIFY(talentWindow() && talentWindow()->isExposed());
        QTRY_COMPARE(talentWindow()->visibility(), QWindow::FullScreen);
        QCOMPARE(talentWindow()->screen(), plugged->screen());
        QVERIFY(talentWindow()->flags() & Qt::WindowDoesNotAcceptFocus);
        // This platform activates every window it shows: the keyboard comes back at once.
        QTRY_COMPARE(QGuiApplication::focusWindow(), h.window);

        QObject *dialog = settingsDialog();
        QQuickItem *field = nullptr;
        // Page Down is free to be recorded for playing.
        if (target == QLatin1String("the hotkey recorder"))
            prefs->updateHotkey(QStringLiteral("step-down-5"), HotkeyDefinition{QString(), false, false, false, "step-down-5", {}});
        if (target != QLatin1String("the page")) {
            // Set before the dialog opens, so that it comes up on the tab that holds the field
            // this row types into.
            dialog->setProperty("initialTab", target == QLatin1String("a number field") ? "behavior" : "controls");
            QMetaObject::invokeMethod(dialog, "open");
            QTRY_VERIFY(dialog->property("opened").toBool());
        }
        if (target == QLatin1String("a number field")) {
            field = UiHarness::findItem(h.item("speedMinField"), QStringLiteral("numberInput"));
            field->forceActiveFocus();
        } else if (target == QLatin1String("the hotkey recorder")) {
            QTRY_VERIFY(h.item("hotkeyField"));
            field = h.item("hotkeyField");
            click(field);
        }
        // Stays null for the page, which needs no field focused before the typing starts.
        if (field)
            QTRY_VERIFY(field->hasActiveFocus());
        if (talentHandedTheKeyboard) {
            // Delivered synchronously, so the focus has changed by the time the call returns. The
            // next check can therefore be immediate, with no turn of the event loop in which the
            // keyboard could go back to the operator first.
            QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(talentWindow());
            QCOMPARE(QGuiApplication::focusWindow(), talentWindow());
        }

        // Kept for the recorder row: Page Down has to be recorded as a hotkey without also
        // scrolling the page.
        const double shownAt = store->scrollOffset();
        if (target == QLatin1String("the page")) {
            // The first Space starts playing and the second stops it; waiting for each state in
            // turn shows that both keys arrived.
            typeOnTalent({{Qt::Key_Space, Qt::NoModifier}});
            QTRY_VERIFY(store->isPlaying());
            typeOnTalent({{Qt::Key_Space, Qt::NoModifier}});
            QTRY_VERIFY(!store->isPlaying());
        } else if (target == QLatin1String("a number field")) {
            // "3" aligns right on the page, were it a hotkey here.
            typeOnTalent({{Qt::Key_A, Qt::ControlModifier},
                          {Qt::Key_3, Qt::NoModifier},
                          {Qt::Key_5, Qt::NoModifier},
                          {Qt::Key_Return, Qt::NoModifier}});
            QTRY_COMPARE(prefs->speedMin(), 35.0);
            QCOMPARE(field->property("text").toString(), QStringLiteral("35"));
            // Still centred, so the 3 went into the field alone and did not act as a hotkey as
            // well.
            QCOMPARE(h.item("teleprompterFrame")->property("textAlignment").toString(), QStringLiteral("center"));
        } else {
            typeOnTalent({{Qt::Key_PageDown, Qt::NoModifier}});
            // The field clicked belongs to the first hotkey in the list, toggle-play, so that is
            // the entry that has to change.
            QTRY_COMPARE(prefs->hotkeys().front().key, QStringLiteral("PageDown"));
            QCOMPARE(prefs->hotkeys().front().action, QStringLiteral("toggle-play"));
            QCOMPARE(store->scrollOffset(), shownAt);
        }
        QTRY_COMPARE(QGuiApplication::focusWindow(), h.window);
        // Both rows of a target would give the same picture name, such as talent-keys-to-the-page,
        // so just one of them takes it.
        if (!talentHandedTheKeyboard)
            keepPicture(h.window, QStringLiteral("talent-keys-to-") + QString(target).replace(QLatin1Char(' '), QLatin1Char('-')));
        // The dialog has to be gone, not merely closing, before T is typed below, as typed keys go
        // to wherever the operator is.
        if (dialog->property("opened").toBool()) {
            QMetaObject::invokeMethod(dialog, "close");
            QTRY_VERIFY(!dialog->property("visible").toBool());
        }
        // The recorder row has left Page Down on toggle-play, and the Space typed at the end has
        // to start playing again. The number field's 35 is undone here too.
        prefs->reset();

        // Closed with its own key, typed on it; the operator's window has the keyboard after.
        if (talentHandedTheKeyboard)
            QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(talentWindow());
        typeOnTalent({{Qt::Key_T, Qt::NoModifier}});
        QTRY_VERIFY(!talentWindow());
        QVERIFY(!talent().isOpen());
        QTRY_COMPARE(QGuiApplication::focusWindow(), h.window);
        // Goes beyond the focus check above: the page itself has to act on a key once the display
        // has closed.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
        QTRY_VERIFY(store->isPlaying());
        store->pause();
        store->toHome();
        QWindowSystemInterface::handleScreenRemoved(plugged);
        QTRY_COMPARE(talent().screens().size(), 1);
    }

    // Playing, stepping and jumping, in every frame either window draws, the talent reads the
    // block the operator reads, as far into it, whatever its size and its own mirroring.
    void bothWindowsReadTheSameTextInEveryFrame()
    {
        TeleprompterStore *store = h.root->teleprompterStore();
        store->toHome();
        QVERIFY(openTalent());
        QTRY_VERIFY(!talentScript()->property("layoutPending").toBool());
        // The same count in both windows means a block number stands for the same text in each,
        // which the comparison below relies on.
        QCOMPARE(talentScript()->property("blockCount").toInt(), 18);
        // A smaller window of another shape: type and reading line differ from the operator's.
        QVERIFY(talentWindow()->width() < h.window->width());

        int frames = 0;
        int operatorFrames = 0;
        int talentFrames = 0;
        int compared = 0;
        double worst = 0;
        QString worstAt;
        // Called for the frames of either window, and keeps the worst distance seen with where it
        // happened. The distance is in the talent's pixels: fractions 0.30 and 0.31 in a block 150
        // high there are 1.5 px apart, inside the 2 px allowed at the end.
        const auto check = [&] {
            ++frames;
            const Reading leader = readingOf(operatorScript());
            const Reading follower = readingOf(talentScript());
            // With both reading lines between blocks there is nothing to compare. If just one of
            // them is, the block numbers differ and the frame counts as a mismatch.
            if (leader.block < 0 && follower.block < 0)
                return;
            ++compared;
            // Different blocks have no meaningful distance, so a value far beyond the limit makes
            // the test fail.
            const double apart = follower.block == leader.block ? qAbs(follower.fraction - leader.fraction) * follower.blockHeight : 1e9;
            if (apart > worst) {
                worst = apart;
                worstAt = QStringLiteral("block %1 at %2 against block %3 at %4")
                              .arg(leader.block)
                              .arg(leader.fraction)
                              .arg(follower.block)
                              .arg(follower.fraction);
            }
        };
        // Emitted on the GUI thread after animations have advanced and before the frame is
        // synchronised for rendering, so the QML properties can be read here and are the ones
        // about to be drawn.
        const QMetaObject::Connection onOperator = connect(h.window, &QQuickWindow::afterAnimating, this, [&] {
            ++operatorFrames;
            check();
        });
        const QMetaObject::Connection onTalent = connect(talentWindow(), &QQuickWindow::afterAnimating, this, [&] {
            ++talentFrames;
            check();
        });
        // Both windows have drawn what the store holds now.
        const auto bothDrawn = [&] {
            // Counts from the moment of the call, so a frame drawn before the last change does not
            // pass for one drawn after it.
            const int operatorBefore = operatorFrames;
            const int talentBefore = talentFrames;
            return QTest::qWaitFor([&] { return operatorFrames > operatorBefore && talentFrames > talentBefore; });
        };
        const auto movesOn = [&](double px) {
            // Waits for distance, not for time, so a slow machine still covers the same text. At
            // the 200 px a second set below, 240 px take about 1.2 s.
            const double from = store->scrollOffset();
            return QTest::qWaitFor([&] { return store->scrollOffset() >= from + px; });
        };

        h.root->prefsStore()->setSpeedPxPerSec(200);
        store->play();
        QVERIFY(movesOn(240));
        // Switched while playing, so the frames around the change are compared as well.
        h.root->presenterPrefs()->setTalentMirrorV(true);
        QVERIFY(movesOn(120));
        store->pause();
        // Steps both ways, ten lines down in all. Each step is drawn by both windows before the
        // next, or several could merge into one frame and go unchecked.
        for (const int lines : {5, -1, 5, 1}) {
            store->stepLines(lines);
            QVERIFY(bothDrawn());
        }
        QQuickItem *frame = h.item("teleprompterFrame");
        for (const int direction : {1, 1, -1}) {
            // A parameter without a type in a QML function is a QVariant, so the argument has to
            // be passed as one for the call to match.
            QMetaObject::invokeMethod(frame, "jumpToSection", Q_ARG(QVariant, direction));
            QVERIFY(bothDrawn());
        }
        disconnect(onOperator);
        disconnect(onTalent);
        // The worst distance starts at 0, so without this a run that compared no frames would
        // pass.
        QVERIFY2(compared > 20, qPrintable(QStringLiteral("%1 frames compared").arg(compared)));
        QVERIFY2(worst <= 2.0, qPrintable(QStringLiteral("%1 px apart: %2").arg(worst).arg(worstAt)));
        QVERIFY(store->scrollOffset() > 0);
        keepPicture(talentWindow(), QStringLiteral("talent-mirrored"));

        // The talent's mirroring is its own.
        QCOMPARE(talentItem("teleprompterFrame")->property("mirrorV").toBool(), true);
        QCOMPARE(frame->property("mirrorV").toBool(), false);
        h.root->presenterPrefs()->setTalentMirrorV(false);
        talent().setOpen(false);
        QTRY_VERIFY(!talentWindow());
    }

    void closingTheTalentWindowLeavesTheOperatorPlaying()
    {
        TeleprompterStore *store = h.root->teleprompterStore();
        store->toHome();
        QVERIFY(openTalent());
        store->play();
        // Closes the window itself, as its title bar would, and not through the display's state,
        // which therefore has to follow: isOpen() is checked below.
        QVERIFY(talentWindow()->close());
        QTRY_VERIFY(!talentWindow());
        QVERIFY(!talent().isOpen());
        QVERIFY(store->isPlaying());
        const double offset = store->scrollOffset();
        // The offset is taken after the window has gone, so another 20 px can only come from
        // playing that went on without it.
        QTRY_VERIFY(store->scrollOffset() > offset + 20);
        store->pause();
        store->toHome();
    }

    // Time and progress show small when chosen; the countdown shows large, as on the operator's.
    void timeAndCountdownOnTheTalentDisplay()
    {
        TeleprompterStore *store = h.root->teleprompterStore();
        PresenterPrefs *presenter = h.root->presenterPrefs();
        QVERIFY(openTalent());
        QVERIFY(!talentItem("talentTime")->isVisible());
        presenter->setTalentShowsTime(true);
        QVERIFY(talentItem("talentTime")->isVisible());
        const QString left = h.item("floatingToolbar")->property("leftText").toString();
        QVERIFY(!left.isEmpty());
        // The talent's text is the operator's remaining time with a minus sign, U+2212 and not a
        // hyphen, in front.
        QCOMPARE(talentItem("talentLeft")->property("text").toString(), QStringLiteral("\u2212") + left);
        store->updateScrollOffset(store->maxOffset() / 2);
        QTRY_VERIFY(talentItem("talentProgress")->width() > 0);
        // The bar's share of its parent's width is the progress: 300 px in a parent 600 wide is
        // 0.5. Comparing shares lets the two windows differ in size.
        QCOMPARE(talentItem("talentProgress")->width() / talentItem("talentProgress")->parentItem()->width(),
                 h.item("floatingToolbar")->property("progress").toDouble());

        presenter->setCountdown(true);
        store->play();
        // Checked at once, without waiting, because the first number shows only until the
        // countdown moves on.
        QVERIFY(talentItem("talentCountdown")->isVisible());
        QCOMPARE(talentItem("talentCountdown")->property("text").toString(), QStringLiteral("3"));
        keepPicture(talentWindow(), QStringLiteral("talent-countdown"));
        store->cancelCountdown();
        QVERIFY(!talentItem("talentCountdown")->isVisible());
        // Cancelling the countdown must leave the script stopped, not start it early.
        QVERIFY(!store->isPlaying());
        presenter->setCountdown(false);
        presenter->setTalentShowsTime(false);
        talent().setOpen(false);
        QTRY_VERIFY(!talentWindow());
        store->toHome();
    }

    // Read from a lectern: the time grows with the talent's screen and with the size chosen.
    void theTalentsTimeGrowsWithItsScreenAndTheSizeChosen()
    {
        PresenterPrefs *presenter = h.root->presenterPrefs();
        TeleprompterStore *store = h.root->teleprompterStore();
        QVERIFY(openTalent());
        presenter->setTalentShowsTime(true);
        store->updateScrollOffset(store->maxOffset() / 3);
        const auto typeSize = [this] { return talentItem("talentElapsed")->property("font").value<QFont>().pixelSize(); };
        struct Case
        {
            QSize size;
            double share;
            int pixels;
        };
        // The expected size is the share times the window's height: 600 × 0.06 = 36, 1000 × 0.06 =
        // 60, 1000 × 0.12 = 120, 600 × 0.04 = 24. The first two cases change only the window, the
        // middle two only the share.
        for (const Case &c :
             {Case{{800, 600}, 0.06, 36}, Case{{1600, 1000}, 0.06, 60}, Case{{1600, 1000}, 0.12, 120}, Case{{800, 600}, 0.04, 24}}) {
            presenter->setTalentTimeSize(c.share);
            talentWindow()->resize(c.size);
            QTRY_COMPARE(talentWindow()->size(), c.size);
            QTRY_COMPARE(typeSize(), c.pixels);
            QCOMPARE(talentItem("talentLeft")->property("font").value<QFont>().pixelSize(), c.pixels);
            // The bar is to be about a fifth as high as the type, with 1 px left for rounding: at
            // 36 px it needs at least 6.2.
            QVERIFY(talentItem("talentProgress")->height() >= c.pixels / 5.0 - 1);
            QVERIFY(talentItem("talentTime")->height() > c.pixels);
            QTRY_VERIFY(!talentScript()->property("layoutPending").toBool());
            for (const QString &language : {QStringLiteral("en-US"), QStringLiteral("de-DE")}) {
                h.root->i18nStore()->changeLanguage(language);
                // Width, share and language make each name unique, as in talent-time-1600-12-de.
                // Rounding keeps a share such as 0.06 × 100 a whole number in the name.
                keepPicture(talentWindow(),
                            QStringLiteral("talent-time-%1-%2-%3").arg(c.size.width()).arg(qRound(c.share * 100)).arg(language.left(2)));
            }
        }
        h.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
        presenter->setTalentTimeSize(PresenterPrefs::kTalentTimeSizeDefault);
        presenter->setTalentShowsTime(false);
        talent().setOpen(false);
        QTRY_VERIFY(!talentWindow());
        store->toHome();
    }

    void cleanupTestCase()
    {
        // Runs after all the tests; both pointers are null from here on, so nothing later may go
        // through h.root.
        h.root.reset();
        h.bridge.reset();
    }
};

// The .moc file included below is needed because a class with Q_OBJECT is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
VELLUMORA_VIEW_TEST_MAIN(TestTalentViews)

#include "test_talent_views.moc"
