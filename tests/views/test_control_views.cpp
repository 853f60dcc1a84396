/*
 * Drives the control views of a running application window with synthetic key, mouse and drop
 * events, then checks the QML items and the stores behind them. One harness window is opened
 * before the first test and shared until the last, so preferences, script, window size, language
 * and current page carry over from test to test, and tests that change them set them back.
 * Component tests place a piece of QML in that window, find its parts by object name and delete it
 * at the end; page tests look up named items of the page itself. What needs the event loop, a
 * layout or a transition is awaited with the QTRY macros, while results due at once are compared
 * directly. A slot whose name ends in _data supplies the rows for the test of the same name, which
 * then runs once per row.
 */
#include "core/router.h"
#include "prompter/script_view.h"
#include "gamepad/gamepad_manager.h"
#include "input/hotkey_manager.h"
#include "storage/storage.h"
#include "core/notification.h"
#include "files/file_store.h"
#include "i18n/i18n_store.h"
#include "settings/prefs_store.h"
#include "settings/presenter_prefs.h"
#include "prompter/reading_pace.h"
#include "prompter/reading_time.h"
#include "prompter/teleprompter_store.h"
#include "views/ui_harness.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>

// Plugins of statically linked QML modules have to be named in the program. Without these two
// references the linker can drop them, and the `import Vellumora` and `import Vellumora.Core`
// lines in the QML placed below would not resolve.
Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora::ui;

// Qt Test calls the private slots that take no arguments and return nothing, in the order they are
// declared, with initTestCase first and cleanupTestCase last. The helpers above `private slots:`
// are therefore not run as tests. A failed check returns from its function at once, so the
// restoring lines at the end of a test run only when its checks passed.
class TestControlViews : public QObject
{
    Q_OBJECT
    UiHarness m_ui;

    // These shorthands read the root anew at each call, so they are usable from a successful
    // open() in initTestCase until cleanupTestCase resets the root.
    TeleprompterStore *store() const { return m_ui.root->teleprompterStore(); }
    PrefsStore *prefs() const { return m_ui.root->prefsStore(); }
    QQuickItem *item(const char *name) const { return m_ui.item(name); }

    // Clicks the middle of an item, mapped from the item's own coordinates to the scene, so
    // nesting does not matter: a 40 by 40 item whose corner lies at (100, 200) is clicked at (120,
    // 220). The item has to be inside the window at that moment;
    // theSectionKeysAreBoundInTheirOwnRows scrolls its field into view first for this reason.
    void click(QQuickItem *target)
    {
        // Press and release are both delivered before mouseClick returns, which is why callers may
        // compare a directly caused state on the next line.
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    // A 100-pixel Flickable over 1000 pixels of content, kept at the offset by a ScrollSync named "sync".
    QQuickItem *placeSyncedFlickable(double offset)
    {
        // With 1000 pixels of content in a view of 100, the largest reachable contentY is 900. The
        // offset is written into the QML text, so it is in force from creation on, and the caller
        // must delete the returned view.
        return m_ui.place("import QtQuick\nimport Vellumora.Core\nFlickable { id: view; width: 200; height: 100; contentHeight: 1000\n"
                          " ScrollSync { objectName: \"sync\"; target: view; offset: "
                          + QByteArray::number(offset) + " } }");
    }

private slots:
    void initTestCase()
    {
        // When a check in initTestCase fails, Qt Test skips the tests, so none of them runs
        // against a window that did not open.
        QVERIFY(m_ui.open());
        // The script may arrive after open() has returned. Later tests play it, scroll it, or save
        // it to put it back, so none may start while it is still empty.
        QTRY_VERIFY(!store()->contentRaw().isEmpty());
    }

    // The `acts` column says whether Space still reaches the playback hotkey while the control has
    // the focus. Text inputs need the key as a character and the check box and switch need it to
    // toggle themselves, so there it must not start playback.
    void hotkeysIgnoreTextAndToggleControls_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<bool>("acts");
        QTest::newRow("text field") << QByteArray("TextField {}") << false;
        QTest::newRow("text area") << QByteArray("TextArea {}") << false;
        QTest::newRow("check box") << QByteArray("CheckBox {}") << false;
        QTest::newRow("switch") << QByteArray("Switch {}") << false;
        QTest::newRow("button") << QByteArray("Button { text: \"b\" }") << true;
        QTest::newRow("slider") << QByteArray("Slider {}") << true;
    }

    // Gives one control the focus, presses Space and looks at the playback state in the store
    // rather than at the control.
    void hotkeysIgnoreTextAndToggleControls()
    {
        QFETCH(QByteArray, control);
        QFETCH(bool, acts);
        QQuickItem *placed = m_ui.place("import QtQuick\nimport QtQuick.Controls\n" + control);
        QVERIFY(placed);
        placed->forceActiveFocus();
        // Without the focus on the control, the key would go elsewhere and the rows expecting no
        // action would say nothing about the control.
        QVERIFY(placed->hasActiveFocus());
        const bool before = store()->isPlaying();
        QTest::keyClick(m_ui.window, Qt::Key_Space);
        // The expected state is relative to the one before the key: with playback stopped, a row
        // that acts expects true and the others expect false.
        QTRY_COMPARE(store()->isPlaying(), acts ? !before : before);
        // Playback hides the toolbar and moves the script, so it is stopped before the next row
        // starts.
        if (store()->isPlaying())
            store()->pause();
        delete placed;
    }

    void arrowsOnAFocusedSliderMoveItAndAct()
    {
        // A known start makes both effects of a single Left key countable: the slider goes one
        // step from 5 to 4, and the hotkey takes the speed from 50 to 45.
        prefs()->setSpeedPxPerSec(50);
        QQuickItem *slider = m_ui.place("import QtQuick\nimport QtQuick.Controls\nSlider { from: 0; to: 10; stepSize: 1; value: 5 }");
        slider->forceActiveFocus();
        QTest::keyClick(m_ui.window, Qt::Key_Left);
        QCOMPARE(slider->property("value").toDouble(), 4.0);
        // The slider's own value is compared directly above, whereas the hotkey's effect on the
        // preference is given time to arrive.
        QTRY_COMPARE(prefs()->speedPxPerSec(), 45.0);
        delete slider;
        prefs()->setSpeedPxPerSec(50);
    }

    // Starts playback through the toolbar's own button but stops it through the store, because by
    // then the button has gone with the toolbar.
    void toolbarPlaysAndHides()
    {
        QQuickItem *toolbar = item("floatingToolbar");
        QVERIFY(toolbar->isVisible());
        click(item("playPause"));
        QVERIFY(store()->isPlaying());
        QTRY_VERIFY(!toolbar->isVisible());
        store()->pause();
        QTRY_VERIFY(toolbar->isVisible());
    }

    // One press changes the speed by 5, and the result is held between 10 and 200. Near a limit
    // the step is cut short: 13 less 5 would be 8 and becomes 10, and 198 plus 5 would be 203 and
    // becomes 200.
    void speedButtonsStopAtTheLimits_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<double>("expected");
        QTest::newRow("up") << 50.0 << "speedUp" << 55.0;
        QTest::newRow("down") << 50.0 << "speedDown" << 45.0;
        QTest::newRow("up at max") << 200.0 << "speedUp" << 200.0;
        QTest::newRow("down at min") << 10.0 << "speedDown" << 10.0;
        QTest::newRow("down near min") << 13.0 << "speedDown" << 10.0;
        QTest::newRow("up near max") << 198.0 << "speedUp" << 200.0;
    }

    void speedButtonsStopAtTheLimits()
    {
        QFETCH(double, speed);
        QFETCH(QString, button);
        QFETCH(double, expected);
        prefs()->setSpeedPxPerSec(speed);
        // The label is checked before the click as well, which shows that it follows a change made
        // in the store and not just one made by the buttons.
        QCOMPARE(item("speedValue")->property("text").toString(), QString::number(qRound(speed)));
        // The temporary QByteArray lives until the end of the full expression, so the pointer
        // handed to item() is valid for the whole call. Storing constData() in a variable first
        // would leave it dangling.
        click(item(button.toLatin1().constData()));
        QCOMPARE(prefs()->speedPxPerSec(), expected);
        QCOMPARE(item("speedValue")->property("text").toString(), QString::number(qRound(expected)));
        prefs()->setSpeedPxPerSec(50);
    }

    // A Flickable can move its contentY for two reasons: someone scrolls it, or its content
    // becomes too short for the position. ScrollSync must report just the first as manualScroll,
    // and must return to its offset once the content is long enough again.
    void shrinkingContentUnderTheOffsetIsNotTheUsersScroll()
    {
        QQuickItem *view = placeSyncedFlickable(500);
        QVERIFY(view);
        QObject *sync = view->findChild<QObject *>(QStringLiteral("sync"));
        QVERIFY(sync);
        // The object is known here as a plain QObject, so the signal is named by its text
        // signature. The spy has to exist before the height changes, or an early signal would be
        // missed.
        QSignalSpy userScrolls(sync, SIGNAL(manualScroll(double)));
        QCOMPARE(view->property("contentY").toDouble(), 500.0);
        // At a height of 300 the furthest position is 200, far short of the offset of 500, so the
        // view can no longer stand where ScrollSync wants it.
        view->setProperty("contentHeight", 300);
        // An absent signal cannot be waited for, so the test gives a late one 120 ms to show up
        // before it counts none.
        QTest::qWait(120);
        QCOMPARE(userScrolls.count(), 0);
        // With the old height back, 500 is reachable again and the view must stand there at once,
        // which shows that the offset itself survived the shrinking.
        view->setProperty("contentHeight", 1000);
        QCOMPARE(view->property("contentY").toDouble(), 500.0);
        // Setting contentY from outside stands in for the user's scroll. It is the one change in
        // this test that must be reported, once and with the new position of 200.
        view->setProperty("contentY", 200);
        QTRY_COMPARE(userScrolls.count(), 1);
        QCOMPARE(userScrolls.at(0).at(0).toDouble(), 200.0);
        delete view;
    }

    // At rest the position is rounded to a whole pixel, and while `moving` is set it is taken as
    // it is. Traced below: 500.4 rests at 500, moves at 500.4, follows to 500.9, and comes to rest
    // at 501.
    void movingTextStandsOnFractionsAndRestsOnWholePixels()
    {
        QQuickItem *view = placeSyncedFlickable(500.4);
        QVERIFY(view);
        QObject *sync = view->findChild<QObject *>(QStringLiteral("sync"));
        QVERIFY(sync);
        QSignalSpy userScrolls(sync, SIGNAL(manualScroll(double)));
        QCOMPARE(view->property("contentY").toDouble(), 500.0);
        sync->setProperty("moving", true);
        QCOMPARE(view->property("contentY").toDouble(), 500.4);
        sync->setProperty("offset", 500.9);
        QCOMPARE(view->property("contentY").toDouble(), 500.9);
        sync->setProperty("moving", false);
        QCOMPARE(view->property("contentY").toDouble(), 501.0);
        // Moving past the end still stops at the end, on whatever fraction the end has.
        sync->setProperty("moving", true);
        sync->setProperty("offset", 2000.0);
        // The offset of 2000 lies beyond the end, so the view stops at 1000 less its own 100
        // pixels.
        QCOMPARE(view->property("contentY").toDouble(), 900.0);
        QTest::qWait(120);
        // Rounding, following the offset and stopping at the end are all the program's own
        // movements, so none of them may count as the user's scroll.
        QCOMPARE(userScrolls.count(), 0);
        delete view;
    }

    // The two lengths are chosen to take both ways a script can be laid out. The test body is the
    // same for both, since waiting on layoutPending works whether or not the work was finished at
    // once.
    void onlyBlocksNearTheViewAreBuilt_data()
    {
        QTest::addColumn<int>("paragraphs");
        QTest::newRow("laid out at once") << 200;
        QTest::newRow("laid out in the background") << 1200;
    }

    // Checks that the height of the whole script is known while items exist just for the blocks
    // around the viewport, at the start, in the middle and at the end.
    void onlyBlocksNearTheViewAreBuilt()
    {
        QFETCH(int, paragraphs);
        QString html;
        for (int i = 0; i < paragraphs; ++i)
            html += QStringLiteral("<p>Paragraph %1 of a long script, with enough words to wrap onto a second line "
                                   "in a narrow view such as this one.</p>\n")
                        .arg(i);
        QQuickItem *view = m_ui.place("import QtQuick\nimport Vellumora.Core\nScriptView { width: 400; viewportHeight: 300 }");
        QVERIFY(view);
        view->setProperty("html", html);
        // Block count and height mean something only after the layout has ended, so nothing is
        // read from the view before this.
        QTRY_VERIFY(!view->property("layoutPending").toBool());
        QCOMPARE(view->property("blockCount").toInt(), paragraphs);
        const double contentHeight = view->property("contentHeight").toDouble();
        // Every block is measured (at least two lines each) though few are built.
        QVERIFY(contentHeight > paragraphs * 2 * 24.0);

        // The order of childItems() need not be the order on screen, so the items are sorted by
        // position. Only then do first() and last() below stand for the top and bottom of what is
        // built.
        const auto built = [view] {
            QList<QQuickItem *> items = view->childItems();
            std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
            return items;
        };
        // The view builds its blocks when it next polishes, before the frame.
        const auto builtNear = [&](double top) {
            // The empty case has to be turned away before first() and last() are called, as
            // neither may be used on an empty list. The cap of 40 items holds for both script
            // lengths, so the number built cannot grow with the script.
            const QList<QQuickItem *> items = built();
            if (items.isEmpty() || items.size() >= 40)
                return false;
            // Worked for a top of 5000 in a long script: the first item must start at or above
            // 5000 and the last must reach 5300. The first must also end at or below 4699 and the
            // last start by 5601, which is one screen of 300 either way plus a pixel for rounding.
            const double first = items.first()->y();
            const double last = items.last()->y();
            // What shows is built (blocks start and end inside their outer margins)...
            const bool covered = first <= std::max(top, 40.0) && last + items.last()->height() >= std::min(contentHeight - 40, top + 300);
            // ...and nothing further than one screen beyond it.
            const bool bounded = first + items.first()->height() >= top - 300 - 1 && last <= top + 600 + 1;
            return covered && bounded;
        };
        // On a failure the macro returns from this lambda and not from the test, so the remaining
        // positions are still tried. The message carries the position that failed.
        const auto expectNear = [&](double top) { QTRY_VERIFY2(builtNear(top), qPrintable(QString::number(top))); };
        expectNear(0);
        view->setProperty("viewportTop", contentHeight / 2);
        expectNear(contentHeight / 2);
        // The last position at which the viewport is still full; here the lower bound in builtNear
        // is the content's end less the outer margin of 40.
        view->setProperty("viewportTop", contentHeight - 300);
        expectNear(contentHeight - 300);
        delete view;
    }

    // The property is named by text and its value held as a QVariant, so one test body serves font
    // size, line height and width alike. The row with 1200 paragraphs also takes the path with a
    // quick estimate before the exact layout.
    void aNewStyleKeepsTheTextUnderTheReadingLine_data()
    {
        QTest::addColumn<int>("paragraphs");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("larger font") << 200 << "fontSizePx" << QVariant(40.0);
        QTest::newRow("smaller font, laid out in the background") << 1200 << "fontSizePx" << QVariant(16.0);
        QTest::newRow("taller lines") << 200 << "lineHeight" << QVariant(2.0);
        QTest::newRow("narrower") << 200 << "width" << QVariant(250.0);
    }

    // When the type or width changes, the text under the reading line ends up at another height.
    // The view reports that distance as anchorShift, and the test uses it to find the block again:
    // with the line at 4150 and a shift of 1200, the same block must lie at 5350.
    void aNewStyleKeepsTheTextUnderTheReadingLine()
    {
        QFETCH(int, paragraphs);
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QString html;
        for (int i = 0; i < paragraphs; ++i)
            html += QStringLiteral("<p>Paragraph %1, long enough to wrap onto a second line in a view this narrow.</p>\n").arg(i);
        QQuickItem *view = m_ui.place("import QtQuick\nimport Vellumora.Core\n"
                                      "ScriptView { width: 400; viewportHeight: 300; readingLine: 150 }");
        QVERIFY(view);
        view->setProperty("html", html);
        QTRY_VERIFY(!view->property("layoutPending").toBool());
        // The first layout has nothing to keep in place, so any shift here would spoil the
        // comparison that follows.
        QCOMPARE(view->property("anchorShift").toDouble(), 0.0);
        const double top = view->property("contentHeight").toDouble() / 3;
        view->setProperty("viewportTop", top);
        // The start value of -1 makes a call that never took place fail the check below. Block 0
        // is refused too: the line has to stand well inside the script, with text above it whose
        // height can change.
        int block = -1;
        QMetaObject::invokeMethod(view, "blockAt", Q_RETURN_ARG(int, block), Q_ARG(double, top + 150));
        QVERIFY(block > 0);

        // Every layout adopted, the quick estimate of a long script's included, keeps the block.
        QList<int> blocksUnderTheLine;
        // Each adopted layout adds one entry to both lists, so entry i of one belongs to entry i
        // of the other.
        QList<double> shifts;
        auto *script = qobject_cast<ScriptView *>(view);
        QVERIFY(script);
        // Reading the shift inside the signal catches each layout as it is adopted; after the wait
        // just the last one would be left to see. The lambda holds references to local variables,
        // so the connection must be cut before they go out of scope.
        const QMetaObject::Connection recording = connect(script, &ScriptView::laidOut, this, [&] {
            const double shift = view->property("anchorShift").toDouble();
            int blockAfter = -1;
            QMetaObject::invokeMethod(view, "blockAt", Q_RETURN_ARG(int, blockAfter), Q_ARG(double, top + 150 + shift));
            shifts.append(shift);
            blocksUnderTheLine.append(blockAfter);
        });
        view->setProperty(property.toLatin1().constData(), value);
        // Right after the property is set, layoutPending may not have risen yet. Asking for a
        // recorded shift as well keeps the wait from ending before any new layout has arrived.
        QTRY_VERIFY(!view->property("layoutPending").toBool() && !shifts.isEmpty());
        disconnect(recording);
        // The text has to have moved noticeably. With a shift near zero the block would be the
        // same even if the view did nothing to keep it.
        QVERIFY(std::abs(shifts.last()) > 24);
        // std::as_const lets the loop read the shared Qt list without detaching, that is without
        // making a copy of it.
        for (const int blockAfter : std::as_const(blocksUnderTheLine))
            QCOMPARE(blockAfter, block);
        // A long script shows the estimate first, then the exact layout.
        if (paragraphs > 1000)
            QCOMPARE(shifts.size(), 2);
        delete view;
    }

    // A drag has two kinds of signal: valueUpdated while the handle moves, and a single change
    // when it is let go. Whoever listens to change can thus do costly work once per drag.
    void aSliderDragChangesOnce()
    {
        QQuickItem *control = m_ui.place("import QtQuick\nimport Vellumora\nSliderControl { width: 400; y: 200; label: \"Size\"; "
                                         "min: 0; max: 100; modelValue: 20; thumbLabel: true; showInput: true; inputSuffix: \"px\" }");
        QVERIFY(control);
        QSignalSpy updates(control, SIGNAL(valueUpdated(double)));
        QSignalSpy changes(control, SIGNAL(change()));
        QQuickItem *slider = UiHarness::findItem(control, QStringLiteral("slider"));
        QQuickItem *handle = slider->property("handle").value<QQuickItem *>();
        // The press has to land on the handle itself, whose place depends on the value of 20, so
        // the point is taken from the handle and not computed from the range.
        const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(m_ui.window, Qt::LeftButton, {}, start);
        for (int dx = 10; dx <= 80; dx += 10)
            QTest::mouseMove(m_ui.window, start + QPoint(dx, 0));
        // Eight moves of 10 pixels are sent. Three updates are enough to show that the value
        // follows the pointer, and the exact number is left open.
        QVERIFY(updates.count() >= 3);
        // This has to be read while the button is still down; after the release the count is 1.
        QCOMPARE(changes.count(), 0);
        QTest::mouseRelease(m_ui.window, Qt::LeftButton, {}, start + QPoint(80, 0));
        QCOMPARE(changes.count(), 1);
        delete control;
    }

    // Follows the first row, toggle-play on Space, through one recording: a lone modifier and a
    // key already taken leave it waiting, Ctrl+Q is accepted, and then the row is cleared and
    // everything reset.
    void aBindingRowRecordsRefusesConflictsAndClears()
    {
        QQuickItem *section = m_ui.place("import QtQuick\nimport Vellumora\nHotkeysSection { width: 700 }");
        QVERIFY(section);
        // The rows may be created after the section itself, so the field is waited for. findItem
        // gives one match for a name that many rows share, and the checks below rely on it
        // belonging to the first row.
        QTRY_VERIFY(UiHarness::findItem(section, "hotkeyField"));
        QQuickItem *field = UiHarness::findItem(section, "hotkeyField");
        // The pointer turns null when the item is destroyed. That is how the test later tells the
        // rebuilt row from the old one, which had the same object name.
        const QPointer<QQuickItem> firstField = field;
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());

        // Shift alone is not yet a combination, so the stored key stays a space and the field goes
        // on waiting.
        QTest::keyClick(m_ui.window, Qt::Key_Shift, Qt::ShiftModifier);
        QCOMPARE(prefs()->hotkeys().front().key, QStringLiteral(" "));

        // H belongs to another action. The refusal shows an error but does not end the recording:
        // the next combination is taken without another click on the field.
        QTest::keyClick(m_ui.window, Qt::Key_H, Qt::NoModifier);
        QCOMPARE(prefs()->hotkeys().front().key, QStringLiteral(" "));
        QTRY_VERIFY(UiHarness::findItem(section, "hotkeyError")->isVisible());
        QCOMPARE(UiHarness::findItem(section, "hotkeyError")->property("text").toString(),
                 QStringLiteral("This key combination is already in use"));

        // Recorded, not run: Ctrl+Q quits everywhere but here.
        QTest::keyClick(m_ui.window, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(m_ui.window->isVisible());
        // The key is stored in lower case with the modifier in a flag of its own, and the action
        // of the entry is untouched. The row joins the two again as "Ctrl + Q".
        QCOMPARE(prefs()->hotkeys().front().key, QStringLiteral("q"));
        QVERIFY(prefs()->hotkeys().front().ctrlKey);
        QCOMPARE(prefs()->hotkeys().front().action, QStringLiteral("toggle-play"));

        // The rows are rebuilt from the new map: wait for the old ones to go.
        QTRY_VERIFY(!firstField);
        // The old pointer refers to a destroyed item by now, so the field has to be looked up
        // again before it is used.
        field = UiHarness::findItem(section, "hotkeyField");
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("Ctrl + Q"));
        QQuickItem *clear = UiHarness::findItem(section, "hotkeyClear");
        QTRY_VERIFY(clear->isVisible());
        // Clearing takes away the modifier along with the key, so no lone Ctrl stays behind in the
        // entry.
        click(clear);
        QCOMPARE(prefs()->hotkeys().front().key, QString());
        QVERIFY(!prefs()->hotkeys().front().ctrlKey);

        // The reset brings back the full list of 20 with its order, checked at both ends: Space in
        // front and align-right at the back.
        click(UiHarness::findItem(section, "resetHotkeys"));
        QCOMPARE(prefs()->hotkeys().size(), std::size_t(20));
        QCOMPARE(prefs()->hotkeys().front().key, QStringLiteral(" "));
        QCOMPARE(prefs()->hotkeys().back().action, QStringLiteral("align-right"));
        delete section;
    }

    // A key field is a stop on the way, not a trap: Tab leads on, Return or Space starts the
    // recording, Escape gives it up, and only a recording takes the next key.
    // The keys' names in the rows are the language's own, and follow a change of language.
    void theRowsNameKeysInTheUsersLanguage()
    {
        QQuickItem *section = m_ui.place("import QtQuick\nimport Vellumora\nHotkeysSection { width: 700 }");
        QVERIFY(section);
        QTRY_VERIFY(UiHarness::findItem(section, "hotkeyField"));
        // The first seven rows are those whose keys have names or arrows, so they are enough to
        // show the translation. The texts are read anew at each call, which lets QTRY_COMPARE
        // watch them change.
        const auto shownKeys = [section] {
            QStringList shown;
            for (QQuickItem *field : UiHarness::findItems(section, QStringLiteral("hotkeyField")))
                shown << field->property("text").toString();
            return shown.mid(0, 7);
        };
        QCOMPARE(shownKeys(), (QStringList{"Space", "↑", "↓", "Page Up", "Page Down", "Home", "End"}));
        // The section stays open while the language changes, so the rows have to update
        // themselves; nothing is placed again between the languages.
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("de-DE"));
        QTRY_COMPARE(shownKeys(), (QStringList{"Leertaste", "↑", "↓", "Bild auf", "Bild ab", "Pos1", "Ende"}));
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("fr-FR"));
        QTRY_COMPARE(shownKeys(), (QStringList{"Espace", "↑", "↓", "Page préc.", "Page suiv.", "Origine", "Fin"}));
        // Other tests compare English texts in the same application, so the language goes back
        // before this one ends.
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
        delete section;
    }

    // Having the focus and recording are two states here. Arriving by keyboard gives the field the
    // focus alone, whereas a click, as used in aBindingRowRecordsRefusesConflictsAndClears, starts
    // the recording straight away.
    void aBindingFieldIsReachedAndLeftByKeyboard()
    {
        QQuickItem *section = m_ui.place("import QtQuick\nimport Vellumora\nHotkeysSection { width: 700 }");
        QVERIFY(section);
        QTRY_VERIFY(UiHarness::findItem(section, "hotkeyField"));
        QQuickItem *field = UiHarness::findItem(section, "hotkeyField");
        QQuickItem *row = field;
        // Climbs from the field to the nearest ancestor that has a `capturing` property. An
        // invalid QVariant means that the item has no such property, which is different from one
        // that is false; running out of parents ends the loop with null.
        while (row && !row->property("capturing").isValid())
            row = row->parentItem();
        QVERIFY(row);
        const auto recording = [row] { return row->property("capturing").toBool(); };
        const QString before = prefs()->hotkeys().front().key;

        // None of these keys may start a recording or be stored as the binding. The focus is set
        // again in each pass because Tab, for one, moves it on.
        for (const Qt::Key leading : {Qt::Key_Tab, Qt::Key_Down, Qt::Key_Escape}) {
            field->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY(field->hasActiveFocus());
            QTest::keyClick(m_ui.window, leading);
            QVERIFY2(!recording(), qPrintable(QTest::toString(leading)));
            QCOMPARE(prefs()->hotkeys().front().key, before);
        }
        // The loop showed that Tab records nothing; this shows that it also leaves the field.
        field->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_ui.window, Qt::Key_Tab);
        QVERIFY(!field->hasActiveFocus());

        // Space is the binding of this very row and also starts the recording, so comparing the
        // stored key afterwards shows that neither the starting key nor Escape was taken as a new
        // one.
        for (const Qt::Key starting : {Qt::Key_Return, Qt::Key_Space}) {
            field->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(m_ui.window, starting);
            QVERIFY(recording());
            QTest::keyClick(m_ui.window, Qt::Key_Escape);
            QVERIFY(!recording());
            QCOMPARE(prefs()->hotkeys().front().key, before);
        }
        // No new focus is set here: Escape ended the recording but left the focus in the field, so
        // Return can start the next one at once.
        QTest::keyClick(m_ui.window, Qt::Key_Return);
        QVERIFY(recording());
        QTest::keyClick(m_ui.window, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(prefs()->hotkeys().front().key, QStringLiteral("k"));
        // The bindings are shared with the other tests, so Ctrl+K may not outlive this one.
        prefs()->resetHotkeys();
        delete section;
    }

    // Focus moving on to another control ends the capture; the window losing the keyboard for
    // a moment does not.
    void aBindingRowCapturesUntilFocusMovesOn()
    {
        // The field's placeholder text serves as the sign of the state: it differs from the idle
        // text for as long as the row is capturing.
        QQuickItem *section = m_ui.place("import QtQuick\nimport Vellumora\nHotkeysSection { width: 700 }");
        QQuickItem *elsewhere = m_ui.place("import QtQuick.Controls\nTextField { y: 600 }");
        QVERIFY(section && elsewhere);
        QTRY_VERIFY(UiHarness::findItem(section, "hotkeyField"));
        QQuickItem *field = UiHarness::findItem(section, "hotkeyField");
        // The idle text is read before the click, since afterwards it is no longer shown.
        const QString idle = field->property("placeholderText").toString();
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QVERIFY(field->property("placeholderText").toString() != idle);

        // A second window takes the keyboard away from the first. The field then loses its active
        // focus, yet keeps its place as the focus item of its own window and gets it back when
        // that window is activated.
        auto *other = new QWindow;
        other->show();
        other->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), other);
        QVERIFY(!field->hasActiveFocus());
        m_ui.window->requestActivate();
        QTRY_VERIFY(field->hasActiveFocus());
        // The capture must have lasted through the absence, as nothing has clicked the field
        // again.
        QVERIFY(field->property("placeholderText").toString() != idle);
        delete other;

        // Here the focus moves within the same window, which is the case that has to end the
        // capture.
        elsewhere->forceActiveFocus();
        QTRY_COMPARE(field->property("placeholderText").toString(), idle);
        delete elsewhere;
        delete section;
    }

    // The presenter's actions follow the twenty: the section jumps unbound, the talent display
    // on "t"; they are bound the same way.
    void theSectionKeysAreBoundInTheirOwnRows()
    {
        // On the page that scrolls it, as in the settings.
        QQuickItem *section = m_ui.place("import QtQuick\nimport Vellumora\nFlickable { width: 700; height: 600; "
                                         "contentHeight: rows.implicitHeight; HotkeysSection { id: rows; width: 700 } }");
        // Both sets of bindings appear in one list: rows 0 to 19 come from the general
        // preferences, and rows 20 to 25 from the presenter's, where row 21 is entry 1.
        QVERIFY(section);
        QList<QQuickItem *> labels;
        QList<QQuickItem *> fields;
        // The lambda calls itself, which it can do through a std::function captured by reference.
        // It visits children in order, so as each row adds one label and one field, the same index
        // in both lists means the same row.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *from) {
            if (from->objectName() == QLatin1String("hotkeyLabel"))
                labels.append(from);
            else if (from->objectName() == QLatin1String("hotkeyField"))
                fields.append(from);
            for (QQuickItem *child : from->childItems())
                collect(child);
        };
        collect(section);
        // The 20 general actions and the presenter's 6. The fixed positions checked below rest on
        // this total and on the order of the rows.
        QCOMPARE(fields.size(), 26);
        QCOMPARE(labels.at(20)->property("text").toString(), QStringLiteral("Previous section"));
        QCOMPARE(labels.at(21)->property("text").toString(), QStringLiteral("Next section"));
        QCOMPARE(labels.at(22)->property("text").toString(), QStringLiteral("Talent display"));
        QCOMPARE(fields.at(22)->property("text").toString(), QStringLiteral("T"));
        // Follow mode has a row, with no key until one is recorded.
        QCOMPARE(labels.at(23)->property("text").toString(), QStringLiteral("Follow my voice"));
        QCOMPARE(fields.at(23)->property("text").toString(), QString());
        QCOMPARE(labels.at(24)->property("text").toString(), QStringLiteral("Toggle fullscreen"));
        QCOMPARE(labels.at(25)->property("text").toString(), QStringLiteral("Open actions menu"));
        QCOMPARE(fields.at(25)->property("text").toString(), QStringLiteral("M"));
        QCOMPARE(fields.at(24)->property("text").toString(), QStringLiteral("F11"));
        QQuickItem *next = fields.at(21);
        QCOMPARE(next->property("text").toString(), QString());
        // A click goes to a place in the window, so a row below the visible part has to be
        // scrolled in first; the wait then makes sure that its middle really lies inside.
        UiHarness::scrollIntoView(next);
        QTRY_VERIFY(m_ui.window->contentItem()->contains(next->mapToScene(QPointF(next->width() / 2, next->height() / 2))));
        keepPicture(m_ui.window, QStringLiteral("hotkeys-section-rows"));

        click(next);
        QTRY_VERIFY(next->hasActiveFocus());
        // H is taken in the general set and T in the presenter's own. Both are refused, so a
        // conflict is looked for across the two sets, and the field still waits for N after each
        // refusal.
        QTest::keyClick(m_ui.window, Qt::Key_H, Qt::NoModifier); // Mirror H's
        QCOMPARE(m_ui.root->presenterPrefs()->hotkeys().at(1).key, QString());
        QTest::keyClick(m_ui.window, Qt::Key_T, Qt::NoModifier); // the talent display's
        QCOMPARE(m_ui.root->presenterPrefs()->hotkeys().at(1).key, QString());
        QTest::keyClick(m_ui.window, Qt::Key_N, Qt::NoModifier);
        QCOMPARE(m_ui.root->presenterPrefs()->hotkeys().at(1).key, QStringLiteral("n"));
        QCOMPARE(m_ui.root->presenterPrefs()->hotkeys().at(1).action, QStringLiteral("section-next"));
        // Asked on behalf of toggle-play, a general action, the manager must find the N that was
        // just stored in the presenter's set.
        QVERIFY(m_ui.root->hotkeyManager()->isKeyInUse(QVariantMap{{"key", "n"}}, QStringLiteral("toggle-play")));

        // The one reset button covers the presenter's bindings as well, so the section jump is
        // without a key again.
        click(UiHarness::findItem(section, "resetHotkeys"));
        QCOMPARE(m_ui.root->presenterPrefs()->hotkeys().at(1).key, QString());
        delete section;
    }

    // One row for each layout of the toolbar. `bottomGap` is the space between its lower edge and
    // the bottom of the window, and it grows with the width just as the toolbar does.
    void theToolbarAtThreeWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("toolbarWidth");
        QTest::addColumn<double>("bottomGap");
        // Four round buttons (three on the narrowest screen, without follow mode's), the 140 px
        // speed box, the gaps and the side padding.
        QTest::newRow("narrow phone") << 340 << 300.0 << 12.0;
        QTest::newRow("phone") << 480 << 396.0 << 16.0;
        QTest::newRow("desktop") << 1200 << 428.0 << 24.0;
    }

    void theToolbarAtThreeWidths()
    {
        QFETCH(int, width);
        QFETCH(double, toolbarWidth);
        QFETCH(double, bottomGap);
        m_ui.window->resize(width, 700);
        QQuickItem *toolbar = item("floatingToolbar");
        // The gap is measured from scene coordinates. In the window of 700, a toolbar 80 high with
        // a gap of 24 has its top at 596, and 700 - (596 + 80) gives 24 again. The wait also
        // covers the resize, so the sizes can be compared directly after it.
        QTRY_COMPARE(m_ui.window->height() - (toolbar->mapToScene(QPointF(0, 0)).y() + toolbar->height()), bottomGap);
        QCOMPARE(toolbar->width(), toolbarWidth);
        // The two narrow rows expect the low toolbar, 70 high, and the row of 1200 the high one.
        QCOMPARE(toolbar->height(), width > 700 ? 80.0 : 70.0);
        // Pictures are saved only when this variable names a folder. The checks above do not
        // depend on it.
        const QByteArray folder = qgetenv("VELLUMORA_VIEW_SHOTS");
        if (!folder.isEmpty()) {
            // The band's transition and the new layout end before the picture.
            QQuickItem *band = item("highlightBand");
            QTRY_VERIFY(band->y() == item("teleprompterFrame")->property("bandTopClamped").toDouble()
                        && !item("scriptView")->property("layoutPending").toBool());
            m_ui.window->grabWindow().save(QString::fromLocal8Bit(folder) + QStringLiteral("/toolbar-%1.png").arg(width));
        }
        // The size is put back and awaited, since theFullScreenKeysEnterAndLeave expects the
        // window to return to exactly 1200 by 800.
        m_ui.window->resize(1200, 800);
        QTRY_COMPARE(m_ui.window->width(), 1200);
    }

    // Places the script so that half of it is read, and compares the toolbar's remaining time and
    // progress line with values worked out from the stores.
    void theToolbarShowsTimeLeftAndTheShareRead()
    {
        m_ui.window->resize(800, 600);
        QTRY_COMPARE(m_ui.window->width(), 800);
        // There has to be a real distance to scroll before positions are computed from the span,
        // so the layout for the new size is awaited here.
        QTRY_VERIFY(store()->maxOffset() > 200);
        QQuickItem *left = item("timeLeft");
        QQuickItem *track = item("progressTrack");
        QQuickItem *line = item("progressLine");
        QVERIFY(left && track && line && item("elapsedTime"));

        // Half the text has passed the reading line.
        QTRY_VERIFY(store()->readingSpanStart() > 0);
        // The reading span need not begin at offset 0, so its start is added: with a start of 100
        // and a span of 2000, the halfway point is the offset 1100.
        store()->updateScrollOffset(store()->readingSpanStart() + store()->readingSpan() / 2);
        // Works out the label from the remaining pixels and the speed at each call, so it stays
        // right after the speed changes. Part seconds count as a whole one, and the tiny amount
        // taken off first keeps 30.0000001 from becoming 31. For 65 seconds the text is a minus
        // sign and 1:05.
        const auto expectedLeft = [this] {
            const double textLeft = store()->readingSpan() - m_ui.root->readingPace()->readPixels(store()->scrollOffset());
            const int seconds = int(std::ceil(textLeft / prefs()->speedPxPerSec() - 1e-6));
            return QStringLiteral("\u2212%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
        };
        QTRY_COMPARE(left->property("text").toString(), expectedLeft());
        QTRY_COMPARE(line->width(), track->width() / 2);
        // A faster speed must shorten the time shown without any scrolling; decreaseSpeed below
        // takes the step back.
        prefs()->increaseSpeed();
        QTRY_COMPARE(left->property("text").toString(), expectedLeft());
        if (!qEnvironmentVariableIsEmpty("VELLUMORA_VIEW_SHOTS")) {
            QTRY_VERIFY(!item("scriptView")->property("layoutPending").toBool());
            keepPicture(m_ui.window, QStringLiteral("toolbar-reading-time"));
        }

        prefs()->decreaseSpeed();
        // At the start the line has no width and the elapsed time is back at 0:00, so going home
        // also ends the measurement of the reading.
        store()->toHome();
        QTRY_COMPARE(line->width(), 0.0);
        QCOMPARE(item("elapsedTime")->property("text").toString(), QStringLiteral("0:00"));
        m_ui.window->resize(1200, 800);
        QTRY_COMPARE(m_ui.window->width(), 1200);
    }

    // A pace in words a minute is the reader's whatever the type and the window: the scroller's
    // pixels a second follow the layout, the time left at the same place in the script does not.
    void aPaceInWordsKeepsTheTimeLeftAtAnyFontAndWidth()
    {
        // This sentence has 23 words. Paragraphs of equal length spread the words evenly, so half
        // the parts are also half the words.
        const QString paragraph
            = QStringLiteral("We read this line aloud at an even pace, and every sentence here is about as long as the one before it was.");
        QString script;
        for (int part = 1; part <= 4; ++part) {
            script += QStringLiteral("## Part %1\n\n").arg(part);
            for (int i = 0; i < 20; ++i)
                script += paragraph + QStringLiteral("\n\n");
        }
        // The script in the store is replaced for this test and put back from this copy at the
        // end.
        const QString before = store()->contentRaw();
        store()->importContent(script);
        prefs()->setSpeedUnit(QStringLiteral("wordsPerMinute"));
        prefs()->setSpeedWpm(150);
        ReadingPace *pace = m_ui.root->readingPace();
        ReadingTime *time = m_ui.root->readingTime();
        QQuickItem *frame = item("teleprompterFrame");
        // Each of the 4 parts has a heading of 2 words and 20 paragraphs of 23, which makes 462
        // words a part and 1848 in all. The marks of the heading do not count as words.
        QCOMPARE(pace->words(), 4 * (2 + 20 * 23));

        QList<double> lefts;
        QList<double> speeds;
        const QQuickItem *view = item("scriptView");
        // Each pass must see a height different from the pass before. No layout has the height -1,
        // so the first pass meets that condition with any real one.
        double laidOutHeight = -1;
        for (const auto &[width, font] : {std::pair(1200, 24.0), std::pair(1200, 48.0), std::pair(800, 24.0), std::pair(800, 48.0)}) {
            m_ui.window->resize(width, 800);
            QTRY_COMPARE(m_ui.window->width(), width);
            // The view must have its new width before the font is set. Otherwise the layout seen
            // next could still be one for the old width.
            QTRY_COMPARE(view->width(), frame->width() - 2 * frame->property("padding").toDouble());
            // A new spy in each pass starts from zero, so a layout from an earlier pass cannot
            // satisfy the wait.
            QSignalSpy laidOut(view, SIGNAL(laidOut()));
            prefs()->setFontSizePx(font);
            // Laid out anew in this type and width and measured, not a layout from before them,
            // however slowly the build runs.
            QTRY_VERIFY(!laidOut.isEmpty() && view->property("fontSizePx").toDouble() == font && !view->property("layoutPending").toBool()
                        && view->property("contentHeight").toDouble() != laidOutHeight
                        && store()->contentHeightPx() == frame->property("contentHeight").toDouble());
            laidOutHeight = view->property("contentHeight").toDouble();
            store()->toHome();
            // The third heading onto the reading line: half the words are still to come.
            for (int jump = 0; jump < 3; ++jump) {
                // Each jump goes on from the current place, so the next one may not start before
                // the offset has grown. Sent too early, two jumps could lead to the same heading.
                const double from = store()->scrollOffset();
                QMetaObject::invokeMethod(frame, "jumpToSection", Q_ARG(QVariant, 1));
                QTRY_VERIFY(store()->scrollOffset() > from);
            }
            QCOMPARE(pace->wordsPerMinute(), 150);
            QCOMPARE(item("speedValue")->property("text").toString(), QStringLiteral("150"));
            QCOMPARE(item("speedUnit")->property("text").toString(), QStringLiteral("wpm"));
            // The pixels still to come divided by the pixels per second. Both change with type and
            // width, and their quotient is what has to stay the same.
            lefts << (store()->readingSpan() - pace->readPixels(store()->scrollOffset())) / pace->pixelsPerSecond();
            speeds << pace->pixelsPerSecond();
            QCOMPARE(time->secondsLeft(), int(std::ceil(lefts.last() - 1e-6)));
        }
        const auto [fewest, most] = std::minmax_element(lefts.begin(), lefts.end());
        // The four layouts may differ by at most 2 percent, for example 370 seconds against 377.
        QVERIFY2(*most / *fewest <= 1.02, qPrintable(QStringLiteral("time left from %1 s to %2 s").arg(*fewest).arg(*most)));
        // Half the words at 150 a minute, give or take where the heading meets the line.
        QVERIFY2(std::abs(*fewest - pace->words() / 2 * 60.0 / 150) / *fewest < 0.05, qPrintable(QString::number(*fewest)));
        const auto [slowest, fastest] = std::minmax_element(speeds.begin(), speeds.end());
        // Guards against an even result for the wrong reason: the scroller's speed must really
        // have differed between the layouts while the time stayed the same.
        QVERIFY2(*fastest / *slowest > 2, "twice the type at a smaller width needs more than twice the pixels a second");

        // Type size, unit, window and script are all shared, so each is put back for the tests
        // that follow.
        prefs()->setFontSizePx(24);
        prefs()->setSpeedUnit(QStringLiteral("pxPerSec"));
        m_ui.window->resize(1200, 800);
        QTRY_COMPARE(m_ui.window->width(), 1200);
        store()->importContent(before);
    }

    // During playback the toolbar goes; the mouse brings it back, and a small clock, when
    // chosen, keeps the time in view meanwhile.
    void theMouseBringsTheToolbarBackAndTheClockStaysWhilePlaying()
    {
        QQuickItem *toolbar = item("floatingToolbar");
        QQuickItem *clock = item("playbackClock");
        QVERIFY(toolbar->isVisible());
        store()->toHome();
        store()->play();
        QTRY_VERIFY(!toolbar->isVisible());
        // The clock is a choice of the presenter's. As long as it is off, playback hides the
        // toolbar and shows nothing in its place.
        QVERIFY(!clock->isVisible());

        m_ui.root->presenterPrefs()->setClockWhilePlaying(true);
        QTRY_VERIFY(clock->isVisible());
        // Waits until a real second has passed, so the text compared next is no longer the one for
        // zero.
        QTRY_VERIFY(m_ui.root->readingTime()->elapsedSeconds() >= 1);
        QCOMPARE(item("clockElapsed")->property("text").toString(), m_ui.root->readingTime()->elapsedText());
        QCOMPARE(item("clockLeft")->property("text").toString(), QStringLiteral("\u2212") + m_ui.root->readingTime()->leftText());
        if (!qEnvironmentVariableIsEmpty("VELLUMORA_VIEW_SHOTS")) {
            // The pictures cover two languages and two sizes. After each resize the page, the
            // layout and the script's width are awaited in turn, so that no picture shows the text
            // laid out for the size before.
            for (const QString &language : {QStringLiteral("en-US"), QStringLiteral("de-DE")}) {
                m_ui.root->i18nStore()->changeLanguage(language);
                for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
                    m_ui.window->resize(size);
                    QTRY_COMPARE(m_ui.window->size(), size);
                    QTRY_COMPARE(item("teleprompterPage")->width(), double(size.width()));
                    QTRY_VERIFY(!item("scriptView")->property("layoutPending").toBool());
                    QTRY_COMPARE(item("scriptView")->width() + 2 * item("teleprompterFrame")->property("padding").toDouble(),
                                 double(size.width()));
                    QTRY_VERIFY(clock->isVisible());
                    keepPicture(m_ui.window, QStringLiteral("playing-clock-%1-%2").arg(size.width()).arg(language.left(2)));
                }
            }
            m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
            m_ui.window->resize(1200, 800);
            QTRY_COMPARE(m_ui.window->width(), 1200);
        }

        // Movement without a press is enough to bring the toolbar back. Playback goes on, and the
        // clock gives way because the toolbar shows the times itself.
        QTest::mouseMove(m_ui.window, QPoint(331, 217));
        QTRY_VERIFY(toolbar->isVisible());
        QVERIFY(store()->isPlaying());
        QVERIFY(!clock->isVisible());
        // The speed is set in pixels here, so the toolbar adds the matching words per minute
        // behind an "about equal" sign. The message names both values on which its showing may
        // depend.
        QVERIFY2(
            item("readingPace")->isVisible(),
            qPrintable(QStringLiteral("pace %1 in words %2").arg(m_ui.root->readingPace()->wordsPerMinute()).arg(prefs()->speedInWords())));
        QCOMPARE(item("readingPace")->property("text").toString(),
                 QStringLiteral("\u2248 %1 wpm").arg(m_ui.root->readingPace()->wordsPerMinute()));
        keepPicture(m_ui.window, QStringLiteral("playing-toolbar-back"));

        store()->pause();
        // With the choice off again, theCountdownShowsOverTheScriptAndATapEndsIt and the others
        // start from a toolbar without the clock.
        m_ui.root->presenterPrefs()->setClockWhilePlaying(false);
        QTRY_VERIFY(toolbar->isVisible());
        store()->toHome();
    }

    void theCountdownShowsOverTheScriptAndATapEndsIt()
    {
        QQuickItem *overlay = item("countdownOverlay");
        QVERIFY(overlay);
        m_ui.root->presenterPrefs()->setCountdown(true);
        store()->play();
        // With the countdown on, play() only begins to count, so right after the call nothing may
        // be playing yet.
        QVERIFY(!store()->isPlaying());
        QTRY_VERIFY(overlay->isVisible());
        QCOMPARE(item("countdownNumber")->property("text").toString(), QStringLiteral("3"));
        if (!qEnvironmentVariableIsEmpty("VELLUMORA_VIEW_SHOTS"))
            keepPicture(m_ui.window, QStringLiteral("countdown"));

        // A tap gives the countdown up instead of cutting it short: the overlay goes and playback
        // still does not start.
        click(overlay);
        QTRY_VERIFY(!overlay->isVisible());
        QVERIFY(!store()->isPlaying());
        m_ui.root->presenterPrefs()->setCountdown(false);
        // With the countdown off, play() acts at once again, which also shows that the ended
        // countdown left nothing waiting.
        store()->play();
        QVERIFY(store()->isPlaying());
        store()->pause();
    }

    void theFileKeyOpensTheImportDialogAndEscapeClosesIt()
    {
        QQuickItem *page = item("teleprompterPage");
        QObject *dialog = page->property("fileLoader").value<QObject *>();
        QVERIFY(dialog);
        // The focus goes to the window's content first, so that F reaches the page's hotkeys and
        // is not typed into or used by a control.
        m_ui.window->contentItem()->forceActiveFocus();
        QTest::keyClick(m_ui.window, Qt::Key_F);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(!item("floatingToolbar")->isVisible());
        // One button chooses a file; the file dialog it opens keeps the file's place.
        QQuickItem *zone = item("dropZone");
        QList<QObject *> buttons;
        // The button class is asked for by name, so its private header is not needed. Hidden
        // buttons are left out, because the rule is about what the user can choose from.
        for (QQuickItem *child : zone->findChildren<QQuickItem *>()) {
            if (child->inherits("QQuickAbstractButton") && child->isVisible())
                buttons << child;
        }
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->objectName(), QStringLiteral("browseFiles"));
        QCOMPARE(buttons.first()->property("text").toString(), QStringLiteral("Browse Files"));
        const QByteArray folder = qgetenv("VELLUMORA_VIEW_SHOTS");
        if (!folder.isEmpty()) {
            const QSize before = m_ui.window->size();
            for (const QString &language : {QStringLiteral("en-US"), QStringLiteral("de-DE")}) {
                m_ui.root->i18nStore()->changeLanguage(language);
                for (const QSize size : {QSize(800, 600), QSize(1200, 800)}) {
                    m_ui.window->resize(size);
                    // Gives the dialog a fixed time to settle in its new size before the picture
                    // is taken.
                    QTest::qWait(400);
                    m_ui.window->grabWindow().save(QString::fromLocal8Bit(folder)
                                                   + QStringLiteral("/file-loader-%1-%2.png").arg(language).arg(size.width()));
                }
            }
            m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
            m_ui.window->resize(before);
            QTRY_COMPARE(m_ui.window->size(), before);
        }
        QTest::keyClick(m_ui.window, Qt::Key_Escape);
        // A popup stays visible until its closing transition has ended, so this waits for the end
        // of the closing and not for its start.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY(item("floatingToolbar")->isVisible());
    }

    // F11 goes full screen and back; Escape there closes what is open first and leaves full
    // screen only when nothing is. A key recorded for the action takes F11's place.
    void theFullScreenKeysEnterAndLeave()
    {
        QQuickItem *page = item("teleprompterPage");
        QObject *settings = page->property("settingsDialog").value<QObject *>();
        QQuickItem *toolbar = item("floatingToolbar");
        QVERIFY(settings && toolbar);
        const auto fullScreen = [this] { return m_ui.window->windowStates().testFlag(Qt::WindowFullScreen); };
        // Takes the focus off whatever control has it, so that the page's shortcuts get the key.
        // The Escape for the settings is sent without this helper, because there the dialog has to
        // keep the focus to receive it.
        const auto press = [this](Qt::Key key) {
            m_ui.window->contentItem()->forceActiveFocus();
            QTest::keyClick(m_ui.window, key);
        };

        press(Qt::Key_F11);
        QTRY_VERIFY(fullScreen());
        QTRY_VERIFY(toolbar->property("theater").toBool());
        keepPicture(m_ui.window, QStringLiteral("full-screen"));

        press(Qt::Key_S);
        QTRY_VERIFY(settings->property("opened").toBool());
        // The first thing Escape meets is the open dialog. It closes, and the window must still be
        // in full screen afterwards.
        QTest::keyClick(m_ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!settings->property("visible").toBool());
        QVERIFY(fullScreen());

        QMetaObject::invokeMethod(toolbar->property("actionsMenu").value<QObject *>(), "open");
        QTRY_VERIFY(toolbar->property("actionsMenuOpen").toBool());
        // This time the focus is back in the page while the menu is open, and Escape must still
        // close the menu before it touches the full screen.
        press(Qt::Key_Escape);
        QTRY_VERIFY(!toolbar->property("actionsMenuOpen").toBool());
        QVERIFY(fullScreen());

        // With nothing open any more, the same key now leaves full screen, and the window returns
        // to its earlier size.
        press(Qt::Key_Escape);
        QTRY_VERIFY(!fullScreen());
        QTRY_VERIFY(!toolbar->property("theater").toBool());
        QTRY_COMPARE(m_ui.window->size(), QSize(1200, 800));

        press(Qt::Key_F11);
        QTRY_VERIFY(fullScreen());
        press(Qt::Key_F11);
        QTRY_VERIFY(!fullScreen());

        PresenterPrefs *presenter = m_ui.root->presenterPrefs();
        // The new key replaces F11 instead of joining it: F11 becomes free for other actions, and
        // F10 does its work. Escape still leaves full screen, as it does not depend on the
        // recorded key.
        presenter->updateHotkey(QStringLiteral("toggle-fullscreen"), {{"key", "F10"}, {"action", "toggle-fullscreen"}});
        HotkeyManager *keys = m_ui.root->hotkeyManager();
        QVERIFY(!keys->isKeyInUse(QVariantMap{{"key", "F11"}}, QString()));
        press(Qt::Key_F10);
        QTRY_VERIFY(fullScreen());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!fullScreen());
        // The reset gives F11 back to the action, which shows in the key being in use again.
        presenter->resetHotkeys();
        QVERIFY(keys->isKeyInUse(QVariantMap{{"key", "F11"}}, QString()));
        QTRY_COMPARE(m_ui.window->size(), QSize(1200, 800));
    }

    // Ctrl+Q asks the window to close, as its close button does, on every page and with the
    // focus in the editor's text; whatever guards the close sees the request.
    void ctrlQClosesTheWindowOnEveryPage()
    {
        // Counts close requests at the window and stops them there. It needs no Q_OBJECT, which a
        // local class could not have anyway, because it overrides a virtual method and has no
        // signals of its own.
        struct CloseWatch : QObject
        {
            int requests = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                // Other events pass on untouched; swallowing them would leave the window without
                // its keys and frames.
                if (event->type() != QEvent::Close)
                    return false;
                ++requests;
                // Ignoring the event refuses the close, and returning true keeps it from the
                // window's own handling. The window thus stays open for the tests that follow.
                event->ignore();
                return true;
            }
        } watch;
        m_ui.window->installEventFilter(&watch);
        m_ui.window->contentItem()->forceActiveFocus();
        QTest::keyClick(m_ui.window, Qt::Key_Q, Qt::ControlModifier);
        // The count is exactly one, so a single key press may not ask twice.
        QTRY_COMPARE(watch.requests, 1);

        m_ui.root->router()->navigate(QStringLiteral("/edit"));
        // The page is built after the navigation, so its text area has to be awaited before it can
        // take the focus.
        QTRY_VERIFY(item("editorTextArea"));
        QQuickItem *text = item("editorTextArea");
        text->forceActiveFocus();
        QTRY_VERIFY(text->hasActiveFocus());
        const QString before = text->property("text").toString();
        QTest::keyClick(m_ui.window, Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE(watch.requests, 2);
        // The shortcut must not leave a character in the script either, as the focus was in the
        // text when it was pressed.
        QCOMPARE(text->property("text").toString(), before);

        m_ui.root->router()->navigate(QStringLiteral("/"));
        QTRY_VERIFY(item("teleprompterPage"));
        // The page is created anew on the way back. Later tests use it at once, so this waits
        // until its state reports that it has started.
        QTRY_VERIFY(item("teleprompterPage")->property("pageState").value<QObject *>()->property("started").toBool());
        // The filter is a local object, so it is taken off before it goes out of scope, and close
        // events reach the window normally again.
        m_ui.window->removeEventFilter(&watch);
        QVERIFY(m_ui.window->isVisible());
    }

    // The icon-only buttons of both toolbars say what they do in a tooltip, under the mouse
    // and with the keyboard's focus; it goes when neither is there.
    void iconButtonsNameTheirActionInATooltip_data()
    {
        // The button is given by its object name, the tip by its English text. The route says on
        // which page the button lives, since just one page is shown at a time.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tip");
        QTest::newRow("play") << "/"
                              << "playPause"
                              << "Play";
        QTest::newRow("more") << "/"
                              << "moreButton"
                              << "More";
        QTest::newRow("slower") << "/"
                                << "speedDown"
                                << "Decrease speed";
        QTest::newRow("faster") << "/"
                                << "speedUp"
                                << "Increase speed";
        QTest::newRow("editor: new") << "/edit"
                                     << "editorNew"
                                     << "New file";
        QTest::newRow("editor: open") << "/edit"
                                      << "editorOpen"
                                      << "Open File";
        QTest::newRow("editor: save") << "/edit"
                                      << "editorSave"
                                      << "Save";
        QTest::newRow("editor: options") << "/edit"
                                         << "editorOptions"
                                         << "Options";
        QTest::newRow("editor: help") << "/edit"
                                      << "editorHelp"
                                      << "Markdown Help";
        QTest::newRow("editor: close") << "/edit"
                                       << "editorClose"
                                       << "Close";
    }

    void iconButtonsNameTheirActionInATooltip()
    {
        QFETCH(QString, route);
        QFETCH(QString, button);
        QFETCH(QString, tip);
        // The tooltip on screen, found in the overlay where it is drawn.
        const auto shownTipPopup = [this] {
            // Walks the window's items, in which an open popup appears as a popup item whose
            // QObject parent is the popup itself. The classes are compared by name, and the result
            // is null while no tooltip is showing.
            QObject *shown = nullptr;
            const std::function<void(QQuickItem *)> find = [&](QQuickItem *from) {
                QObject *popup = from->parent();
                if (from->isVisible() && from->inherits("QQuickPopupItem") && popup && popup->inherits("QQuickToolTip"))
                    shown = popup;
                for (QQuickItem *child : from->childItems())
                    find(child);
            };
            find(m_ui.window->contentItem());
            return shown;
        };
        // Turns "no tooltip" into an empty text, so that one comparison can wait for a tip to
        // appear as well as for it to go.
        const auto shownTip = [&shownTipPopup] {
            QObject *popup = shownTipPopup();
            return popup ? popup->property("text").toString() : QString();
        };
        // Kept in a variable because its characters are used in two separate statements below.
        const QByteArray name = button.toLatin1();
        m_ui.root->router()->navigate(route);
        QTRY_VERIFY(item(name.constData()));
        QQuickItem *target = item(name.constData());
        QTRY_VERIFY(target->isVisible());

        QTest::mouseMove(m_ui.window, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        QTRY_COMPARE(shownTip(), tip);
        // The text is there from the start of the opening, so the picture waits for its end. The
        // popup cannot be null here, as its text has just been found.
        QTRY_VERIFY(shownTipPopup()->property("opened").toBool());
        keepPicture(m_ui.window, QStringLiteral("tooltip-") + button);
        // The pointer has to be away from the button before the keyboard part, or the tip found
        // there could still be the mouse's.
        QTest::mouseMove(m_ui.window, QPoint(5, 5));
        QTRY_COMPARE(shownTip(), QString());

        // The reason matters: Qt Quick Controls show a control as focused by keyboard for Tab,
        // which a focus set for another reason need not do.
        target->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(shownTip(), tip);
        target->setFocus(false);
        QTRY_COMPARE(shownTip(), QString());

        // The rows end on the main page, where the other tests expect to find the toolbar and the
        // script.
        if (route != QLatin1String("/")) {
            m_ui.root->router()->navigate(QStringLiteral("/"));
            QTRY_VERIFY(item("teleprompterPage"));
            QTRY_VERIFY(item("teleprompterPage")->property("pageState").value<QObject *>()->property("started").toBool());
        }
    }

    // One paragraph many screens tall (yet short enough to stay one block) is drawn in
    // tiles near the view, never as one picture of its full height.
    void aTallBlockIsDrawnInTilesNearTheView()
    {
        QQuickItem *view = m_ui.place("import QtQuick\nimport Vellumora.Core\nScriptView { width: 400; viewportHeight: 300 }");
        QVERIFY(view);
        view->setProperty("html", QStringLiteral("<p>") + QStringLiteral("word ").repeated(3000) + QStringLiteral("</p>\n"));
        QTRY_VERIFY(!view->property("layoutPending").toBool());
        // The whole test rests on there being a single block; with several, small items near the
        // view would prove nothing about tiles.
        QCOMPARE(view->property("blockCount").toInt(), 1);
        const double contentHeight = view->property("contentHeight").toDouble();
        // More than eight times the greatest tile height of 1024, so one item could not hold the
        // paragraph and most of it lies far from the view.
        QVERIFY2(contentHeight > 8 * 1024, qPrintable(QString::number(contentHeight)));
        for (const double top : {0.0, contentHeight / 2, contentHeight - 300}) {
            view->setProperty("viewportTop", top);
            QTRY_VERIFY2(
                [&] {
                    const QList<QQuickItem *> tiles = view->childItems();
                    double covered = 0;
                    for (QQuickItem *tile : tiles) {
                        // A tile may be at most 1024 high and may lie one screen plus one tile
                        // away from what shows. For a top of 0 that means a start no lower than
                        // 1624.
                        if (tile->height() > 1024 || tile->y() + tile->height() < top - 300 - 1024 || tile->y() > top + 600 + 1024)
                            return false;
                        // Adds up the part of each tile that lies in the viewport. A tile from 0
                        // to 1024 covers 1024 - 900 = 124 pixels of a view from 900 to 1200; one
                        // outside the view would give a negative length, which counts as 0.
                        covered += std::max(0.0, std::min(tile->y() + tile->height(), top + 300) - std::max(tile->y(), top));
                    }
                    return !tiles.isEmpty() && tiles.size() <= 4
                           && covered >= std::min(300.0, contentHeight - top) - 40; // less the outer margins
                }(),
                qPrintable([&] {
                    // For a failure, lists each tile as its start and height, which shows at once
                    // whether one is missing, too high or too far away.
                    QString shown = QString::number(top) + QStringLiteral(" of ") + QString::number(contentHeight) + QLatin1Char(':');
                    for (QQuickItem *tile : view->childItems())
                        shown += QStringLiteral(" %1+%2").arg(tile->y()).arg(tile->height());
                    return shown;
                }()));
        }
        delete view;
    }

    // A paragraph too long to lay out at once is cut into pieces that read on without a gap.
    void aCutParagraphReadsOnAcrossItsPieces()
    {
        QQuickItem *view = m_ui.place("import QtQuick\nimport Vellumora.Core\nScriptView { width: 600; viewportHeight: 300 }");
        QVERIFY(view);
        // The forced line breaks give 1500 lines whatever the width, enough to make the view cut
        // the single paragraph into several blocks.
        QString lines;
        for (int line = 1; line <= 1500; ++line)
            lines += QStringLiteral("Line %1 of one long paragraph<br />\n").arg(line);
        view->setProperty("html", QStringLiteral("<p>") + lines + QStringLiteral("</p>\n"));
        QTRY_VERIFY(!view->property("layoutPending").toBool());
        QVERIFY(view->property("blockCount").toInt() > 1);
        // The first piece ends where the second begins, with no height in between that
        // belongs to neither.
        int first = -1;
        QVERIFY(QMetaObject::invokeMethod(view, "blockAt", Q_RETURN_ARG(int, first), Q_ARG(double, 40)));
        QCOMPARE(first, 0);
        double y = 40;
        int block = first;
        // Goes down one pixel at a time until the answer changes, so `y` ends within a pixel of
        // the seam. If a gap lay between the pieces, the changed answer would not be the second
        // block, and the comparison below would fail.
        while (block == first) {
            y += 1;
            QMetaObject::invokeMethod(view, "blockAt", Q_RETURN_ARG(int, block), Q_ARG(double, y));
        }
        QCOMPARE(block, first + 1);
        // Puts the seam in the middle of the viewport of 300, so that both pieces have to be drawn
        // for it to be filled.
        view->setProperty("viewportTop", y - 150);
        const auto covered = [&] {
            double height = 0;
            for (QQuickItem *tile : view->childItems())
                height += std::max(0.0, std::min(tile->y() + tile->height(), y + 150) - std::max(tile->y(), y - 150));
            return height;
        };
        // The visible parts of the tiles must add up to 300 within a pixel. A gap at the seam
        // would make the sum smaller, and an overlap would make it larger.
        QTRY_VERIFY2(qAbs(covered() - 300) < 1, qPrintable(QString::number(covered())));
        view->setY(150 - y);
        keepPicture(m_ui.window, QStringLiteral("cut-paragraph"));
        delete view;
    }

    // Painting is the cost of showing text: a new layout in which a block stays as it was
    // keeps that block's item, and a block that changed gets a new one.
    void anUnchangedBlockKeepsItsItemAcrossLayouts()
    {
        QQuickItem *view = m_ui.place("import QtQuick\nimport Vellumora.Core\nScriptView { width: 400; viewportHeight: 300 }");
        QVERIFY(view);
        const QString top = QStringLiteral("<p>The same first paragraph.</p>\n");
        view->setProperty("html", top + QStringLiteral("<p>Second, before.</p>\n"));
        // Waits for two child items, one for each paragraph, as items are built some time after
        // the layout has ended.
        QTRY_VERIFY(!view->property("layoutPending").toBool() && view->childItems().size() == 2);
        // QPointers turn null when their item is destroyed, so after the second layout they tell a
        // kept item from a replaced one, which plain pointers could not.
        const QPointer<QQuickItem> first = view->childItems().first();
        const QPointer<QQuickItem> second = view->childItems().last();
        QVERIFY(first->y() < second->y());
        view->setProperty("html", top + QStringLiteral("<p>Second, after a change.</p>\n"));
        QTRY_VERIFY(!view->property("layoutPending").toBool() && view->childItems().size() == 2);
        QVERIFY(first);
        // Being alive is not enough: the item must still belong to the view and so be the one that
        // shows the paragraph. The changed paragraph's old item, by contrast, has to be gone.
        QVERIFY(view->childItems().contains(first.data()));
        QVERIFY(!second);
        delete view;
    }

    void aSliderBubbleShowsItsStepAndOnlyBesideItsSlider()
    {
        QQuickItem *area = m_ui.place("import QtQuick\nimport QtQuick.Controls\nimport Vellumora\n"
                                      "ScrollView { width: 400; height: 120; contentWidth: availableWidth; clip: true\n"
                                      "  Column { width: 400\n"
                                      "    Item { width: 1; height: 300 }\n"
                                      "    SliderControl { width: 400; min: 10; max: 90; step: 5; modelValue: 39.25 } } }");
        QVERIFY(area);
        QQuickItem *bubble = UiHarness::findItem(area, QStringLiteral("valueBubble"));
        QVERIFY(bubble);
        // The value of 39.25 lies on no step, as the steps from 10 run 35, 40. The bubble shows it
        // rounded to a whole number, 39, and does not pull it to the step at 40.
        QCOMPARE(bubble->childItems().first()->property("text").toString(), QStringLiteral("39"));
        // The area shows the content from 0 to 120, and the control begins at 300. The bubble must
        // not float over other content while its slider cannot be seen.
        QVERIFY2(!bubble->isVisible(), "the slider is scrolled out of the area");
        QObject *flickable = area->property("contentItem").value<QObject *>();
        // Now the area shows 260 to 380, which takes in the top of the control. At 390 the slider
        // has left through the upper edge, and the bubble must go again.
        flickable->setProperty("contentY", 260);
        QTRY_VERIFY(bubble->isVisible());
        flickable->setProperty("contentY", 390);
        QTRY_VERIFY(!bubble->isVisible());
        delete area;
    }

    void aFileDroppedAnywhereIsImported_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        QTest::newRow("script") << QByteArray("# Dropped\n\nRead me.\n") << "";
        // The length is passed because the data contains zero bytes, at the first of which a plain
        // C string would end. An empty `failure` marks the row that is to be imported.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << "This file is not a text file. Your current script was kept.";
    }

    void aFileDroppedAnywhereIsImported()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("dropped.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered, so the import finds the whole file.
        file.close();
        const QString before = store()->contentRaw();
        // The script starts scrolled, so that the return to 0 after a successful import can be
        // told from a script that was at the start anyway.
        store()->updateScrollOffset(300);

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPointF point(m_ui.window->width() * 0.7, m_ui.window->height() * 0.3);
        // A drop has to follow an enter event, through which the page learns of the drag and shows
        // its hint. sendEvent delivers before it returns, so events and data may live on the
        // stack.
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_ui.window, &enter);
        QTRY_VERIFY(item("pageDropHint")->isVisible());
        keepPicture(m_ui.window, QStringLiteral("drop-hint"));
        QDropEvent drop(point, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_ui.window, &drop);
        if (failure.isEmpty()) {
            QTRY_VERIFY(store()->contentRaw().startsWith(QLatin1String("# Dropped")));
            QCOMPARE(store()->scrollOffset(), 0.0);
            QCOMPARE(m_ui.root->fileStore()->currentFileName(), QStringLiteral("dropped.md"));
            store()->setContent(before);
        } else {
            QTRY_VERIFY(m_ui.root->notification()->current() != nullptr);
            QCOMPARE(m_ui.root->notification()->current()->message, failure);
            // A refused file must leave the script as it was, which is also what the message tells
            // the user.
            QCOMPARE(store()->contentRaw(), before);
            // The message is taken away so that no later test takes it for one of its own. It
            // comes after the comparison that still reads the notification.
            m_ui.root->notification()->clearAll();
        }
        QTRY_VERIFY(!item("pageDropHint")->isVisible());
    }

    void closingWhilePlayingStoresThePlace()
    {
        store()->toHome();
        store()->play();
        // Playback has to have moved the text noticeably, so that the stored place cannot be
        // mistaken for the start.
        QTRY_VERIFY(store()->scrollOffset() > 5);
        const double offset = store()->scrollOffset();
        // No event is processed between reading the offset and storing it, so the two agree
        // although the script is still playing.
        m_ui.root->storeBeforeExit();
        std::optional<QByteArray> stored;
        bool answered = false;
        // The answer comes through a callback that writes to local variables, so the test may not
        // return before it has arrived. `answered` is separate from `stored` because an empty
        // result is a valid answer too.
        m_ui.root->storage()->get(QStringLiteral("vellumora:scrollPosition"), [&](std::optional<QByteArray> json) {
            stored = std::move(json);
            answered = true;
        });
        QTRY_VERIFY(answered);
        // Pausing before the checks leaves playback stopped even when one of them fails.
        store()->pause();
        QVERIFY(stored);
        QCOMPARE(stored->toDouble(), offset);
    }

    void aFileNamedAtStartIsImported_data()
    {
        // `bytes` tells three cases apart: no value means that the file is not created, an empty
        // value means an empty file, and otherwise it is the content. Messages are compared by
        // their start because an error text of the system may follow.
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QByteArray>>("bytes");
        QTest::addColumn<QString>("failure"); // the start of the notification; none when imported
        QTest::newRow("readable") << "speech.md" << std::optional<QByteArray>("# Speech\n\nGood evening. <script>alert(1)</script>\n")
                                  << "";
        QTest::newRow("missing") << "speech.md" << std::optional<QByteArray>() << "Error reading file: ";
        QTest::newRow("no name at all") << "" << std::optional<QByteArray>() << "Error reading file: no file name was given";
        QTest::newRow("empty") << "speech.md" << std::optional<QByteArray>("") << "The file is empty. Your current script was kept.";
        // The literal is written in two pieces because a hex escape takes in every hex digit that
        // follows, and the E would otherwise become part of it. The length is given because of the
        // zero bytes.
        QTest::newRow("binary") << "speech.md"
                                << std::optional<QByteArray>(QByteArray("\x7F"
                                                                        "ELF\x02\x01\x01\0\0\0",
                                                                        10))
                                << "This file is not a text file. Your current script was kept.";
    }

    void aFileNamedAtStartIsImported()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QByteArray>, bytes);
        QFETCH(QString, failure);
        QTemporaryDir files;
        // An empty name must stay an empty path; joined to the directory it would name the
        // directory itself.
        const QString path = name.isEmpty() ? QString() : files.filePath(name);
        if (bytes) {
            // The file object ends with this block, which closes the file before the second
            // application reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(*bytes);
        }
        // Importing at start needs an application that is just starting, so a second one is opened
        // beside the shared one. It is declared after the temporary directory and is therefore
        // destroyed before the files are removed.
        UiHarness other;
        QVERIFY(other.open(1200, 800, [&other, path] { other.root->importAtStart(path); }));
        if (failure.isEmpty()) {
            QTRY_VERIFY(other.root->teleprompterStore()->contentRaw().startsWith(QLatin1String("# Speech")));
            // Markup that could run is taken out during the import, and the text around it is
            // kept.
            QVERIFY(!other.root->teleprompterStore()->contentRaw().contains(QLatin1String("<script>")));
            QCOMPARE(other.root->fileStore()->currentFileName(), QStringLiteral("speech.md"));
        } else {
            QTRY_VERIFY(other.root->notification()->current() != nullptr);
            QVERIFY2(other.root->notification()->current()->message.startsWith(failure),
                     qPrintable(other.root->notification()->current()->message));
            // A failed import leaves the new application with its sample script and not with an
            // empty page.
            QVERIFY(other.root->teleprompterStore()->contentRaw().startsWith(QLatin1String("# Sample Teleprompter Script")));
        }
    }

    // The presenter's actions follow the twenty; a button given to one reaches the manager.
    void theSectionActionsHaveGamepadRowsToo()
    {
        QQuickItem *sections = m_ui.place("import QtQuick\nimport Vellumora\nGamepadSections { width: 700 }");
        QVERIFY(sections);
        QStringList labels;
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *from) {
            if (from->objectName() == QLatin1String("gamepadLabel"))
                labels.append(from->property("text").toString());
            for (QQuickItem *child : from->childItems())
                collect(child);
        };
        // The rows may come after the section, so the first label is awaited before all of them
        // are collected.
        QTRY_VERIFY(UiHarness::findItem(sections, "gamepadLabel"));
        collect(sections);
        QCOMPARE(labels.size(), 26);
        QCOMPARE(labels.mid(20), (QStringList{QStringLiteral("Previous section"), QStringLiteral("Next section"),
                                              QStringLiteral("Talent display"), QStringLiteral("Follow my voice"),
                                              QStringLiteral("Toggle fullscreen"), QStringLiteral("Open actions menu")}));
        m_ui.root->presenterPrefs()->updateGamepadMapping(QStringLiteral("section-next"), 5);
        // Read from the manager and not from the preferences, which shows that the change has
        // reached the place where button presses are looked up.
        const CustomGamepadMapping &live = m_ui.root->gamepadManager()->mapping();
        QVERIFY(std::any_of(live.begin(), live.end(), [](const GamepadMapping &entry) {
            return entry.action == QLatin1String("section-next") && entry.buttonIndex == 5.0;
        }));
        m_ui.root->presenterPrefs()->resetGamepadMappings();
        delete sections;
    }

    void gamepadSectionsShowTheStatusAndAssignments()
    {
        QQuickItem *sections = m_ui.place("import QtQuick\nimport Vellumora\nGamepadSections { width: 700 }");
        QVERIFY(sections);
        const QString status = UiHarness::findItem(sections, "gamepadStatusText")->property("text").toString();
        // Two texts are accepted, for a platform with gamepad support and for one without. Both
        // describe a machine with no gamepad connected, which this test requires.
        QVERIFY2(status == QStringLiteral("No gamepads connected. Connect a gamepad and press any button to get started.")
                     || status == QStringLiteral("Gamepad API is not supported in this browser."),
                 qPrintable(status));
        QTRY_VERIFY(UiHarness::findItem(sections, "gamepadField"));
        QQuickItem *field = UiHarness::findItem(sections, "gamepadField");
        QCOMPARE(field->property("text").toString(), QStringLiteral("None"));
        // Without a gamepad there is nothing to record from, so the click must lead to an error
        // and not to a row that waits for ever.
        click(field);
        QQuickItem *error = UiHarness::findItem(sections, "gamepadError");
        QTRY_VERIFY(error->isVisible());
        QVERIFY(error->property("text").toString().startsWith(QLatin1String("No gamepads connected"))
                || error->property("text").toString() == QLatin1String("Gamepad API not supported in this browser"));

        // The mapping is set in the preferences because no real button can be pressed here. The
        // row then has to show it, and the reset must leave the action with no button at all.
        prefs()->updateGamepadMapping(QStringLiteral("toggle-play"), std::optional<double>(1001));
        QTRY_COMPARE(UiHarness::findItem(sections, "gamepadField")->property("text").toString(), QStringLiteral("Button 1001"));
        click(UiHarness::findItem(sections, "resetGamepad"));
        QVERIFY(!prefs()->gamepadMappings().front().buttonIndex.has_value());
        const QByteArray folder = qgetenv("VELLUMORA_VIEW_SHOTS");
        if (!folder.isEmpty())
            m_ui.window->grabWindow().save(QString::fromLocal8Bit(folder) + QStringLiteral("/gamepad-sections.png"));
        delete sections;
    }

    // Although declared among the slots, this is not run as a test, because it returns a value. It
    // asks the page anew at each call, since the page is rebuilt after a navigation.
    QObject *settings() const { return item("teleprompterPage")->property("settingsDialog").value<QObject *>(); }

    void theSettingsKeyOpensTheDialogOnItsTab()
    {
        QObject *dialog = settings();
        QVERIFY(dialog);
        // Another test's window may have been the active one.
        m_ui.window->requestActivate();
        // Activation is up to the window system and takes time, and the S key below is meant for
        // the active window.
        QVERIFY(QTest::qWaitForWindowActive(m_ui.window));
        m_ui.window->contentItem()->forceActiveFocus();
        QTest::keyClick(m_ui.window, Qt::Key_S);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("currentTab").toInt(), 0);
        QTest::keyClick(m_ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // The tab is named by text and shown by index: "about" is 6 and "behavior" is 1. The
        // second change is made while the dialog is open and must take effect at once.
        dialog->setProperty("initialTab", QStringLiteral("about"));
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("currentTab").toInt(), 6);
        QTRY_COMPARE(item("aboutVersion")->property("text").toString(), QStringLiteral("Version: " VELLUMORA_VERSION));
        dialog->setProperty("initialTab", QStringLiteral("behavior"));
        QCOMPARE(dialog->property("currentTab").toInt(), 1);
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // The dialog keeps its initial tab, so it goes back to the first one, on which the S key
        // is expected to open it.
        dialog->setProperty("initialTab", QStringLiteral("appearance"));
    }

    // The last three columns are the expected values, starting from a range of 10 to 200 and a
    // speed of 50. A new limit takes the speed along: a minimum of 60 raises it to 60, and a
    // maximum of 40 lowers it to 40. Rejected input changes none of the three.
    void numberFieldsCommitOnlyValidValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("speedMin");
        QTest::addColumn<double>("speedMax");
        QTest::addColumn<double>("speed");
        QTest::newRow("min inside") << "speedMinField"
                                    << "60" << 60.0 << 200.0 << 60.0;
        QTest::newRow("min below 10") << "speedMinField"
                                      << "5" << 10.0 << 200.0 << 50.0;
        QTest::newRow("min empty") << "speedMinField"
                                   << "" << 10.0 << 200.0 << 50.0;
        QTest::newRow("max inside") << "speedMaxField"
                                    << "40" << 10.0 << 40.0 << 40.0;
        QTest::newRow("max above 200") << "speedMaxField"
                                       << "250" << 10.0 << 200.0 << 50.0;
        QTest::newRow("max not a number") << "speedMaxField"
                                          << "fast" << 10.0 << 200.0 << 50.0;
    }

    void numberFieldsCommitOnlyValidValues()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(double, speedMin);
        QFETCH(double, speedMax);
        QFETCH(double, speed);
        // Rows change the range and the speed, so each one starts by setting all three. The wide
        // range comes first, so that 50 lies within it.
        prefs()->setSpeedMin(10);
        prefs()->setSpeedMax(200);
        prefs()->setSpeedPxPerSec(50);
        QObject *dialog = settings();
        dialog->setProperty("initialTab", QStringLiteral("behavior"));
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The inner input has the same object name in each number field, so the named field is
        // found first and the input is searched for inside it.
        QQuickItem *input = UiHarness::findItem(item(field.toLatin1().constData()), QStringLiteral("numberInput"));
        QVERIFY(input);
        input->forceActiveFocus();
        input->setProperty("text", typed);
        // Setting the text from code does not count as finished editing, so the signal that makes
        // the field commit is sent by hand.
        QMetaObject::invokeMethod(input, "editingFinished");
        QCOMPARE(prefs()->speedMin(), speedMin);
        QCOMPARE(prefs()->speedMax(), speedMax);
        QCOMPARE(prefs()->speedPxPerSec(), speed);
        // The field must show the value in force and not what was typed: after a rejected "5" it
        // reads "10" again.
        QCOMPARE(input->property("text").toString(), QString::number(field == QLatin1String("speedMinField") ? speedMin : speedMax));
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        dialog->setProperty("initialTab", QStringLiteral("appearance"));
        prefs()->setSpeedMin(10);
        prefs()->setSpeedMax(200);
        prefs()->setSpeedPxPerSec(50);
    }

    void cleanupTestCase()
    {
        // Root and bridge are taken down here explicitly, the root first. After this line store(),
        // prefs() and item() may no longer be used.
        m_ui.root.reset();
        m_ui.bridge.reset();
    }
};

// The class has Q_OBJECT in a source file and not in a header, so moc's output for it has to be
// included below, after the class is complete.
VELLUMORA_VIEW_TEST_MAIN(TestControlViews)

#include "test_control_views.moc"
