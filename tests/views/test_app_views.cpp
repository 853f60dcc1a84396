/*
 * Runs the program's main window on a temporary data folder and checks what is drawn, how it moves
 * and what is stored. Tests change a store or send mouse, key, wheel or touch input, then compare
 * items found by objectName, pixels or store values. Effects that need the event loop, such as
 * layout, fades and storage answers, are awaited with QTRY checks, while a plain QCOMPARE right
 * after a call demands that the effect is immediate. The tests run in the order they are declared
 * and share one window and its stores, so many numbers below count on a window of 1200 by 800 and
 * a band at 40 %, which tests that change them put back.
 */
#include "app/ui_root.h"
#include "bridge/async_runtime.h"
#include "bridge/command_bridge.h"
#include "host_api/bridge_host_api.h"
#include "storage/local_store.h"
#include "storage/storage.h"
#include "prompter/display_guard.h"
#include "core/notification.h"
#include "i18n/i18n_store.h"
#include "input/hotkey_manager.h"
#include "settings/prefs_store.h"
#include "settings/presenter_prefs.h"
#include "prompter/teleprompter_store.h"
#include "views/ui_harness.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora;

namespace {
// Set VELLUMORA_VIEW_SHOTS to a folder to keep the pictures these tests take.
void keepPicture(const QImage &image, const char *name)
{
    // An unset and an empty variable both give an empty array, and then no picture is kept. The
    // result of save() is not looked at, so a picture that cannot be written does not fail a test.
    const QByteArray folder = qgetenv("VELLUMORA_VIEW_SHOTS");
    if (!folder.isEmpty())
        image.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".png"));
}

// Allows each channel to differ by up to 11, as drawing may shift a colour slightly: a red of 76
// matches 87 but not 88. Alpha is not compared.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}
} // namespace

// Holds one running program for the whole test class. QtTest runs the private slots in order of
// declaration, so initTestCase() has filled these members before a test uses them.
class TestAppViews : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    // The host API refers to this bridge and the root to the host API, so the three are declared
    // in the order they are built; members are destroyed in reverse.
    std::unique_ptr<host::CommandBridge> m_bridge;
    std::unique_ptr<ui::BridgeHostApi> m_hostApi;
    std::unique_ptr<ui::UiRoot> m_root;
    // Comes from UiRoot::load() and is not deleted here; nothing uses it once cleanupTestCase()
    // has reset the root.
    QQuickWindow *m_window = nullptr;
    // Noted by the layout test before it changes the font, so that its second half can set the
    // same family again.
    QString m_defaultFont;

    QQuickItem *item(const char *name) const { return UiHarness::findItem(m_window->contentItem(), QString::fromLatin1(name)); }
    QList<QUrl> m_openedUrls;

    // The band position in the stored preferences, read back through the storage thread.
    double storedBandPosition() const
    {
        // The answer comes through a callback, so two things are tracked: whether it came at all,
        // and whether it held a value.
        std::optional<QByteArray> json;
        bool answered = false;
        m_root->storage()->get(QStringLiteral("preferences"), [&](std::optional<QByteArray> value) {
            json = std::move(value);
            answered = true;
        });
        // Waiting runs the event loop, which lets the answer arrive. No answer, no record, broken
        // JSON and a missing number all give -1, which is no position between 0 and 100, so a
        // caller's QTRY_COMPARE just asks again.
        if (!QTest::qWaitFor([&] { return answered; }) || !json)
            return -1;
        return QJsonDocument::fromJson(*json).object().value(QStringLiteral("highlightBandPosPct")).toDouble(-1);
    }

public slots:
    // Stands in for the system's browser.
    void recordOpenedUrl(const QUrl &url) { m_openedUrls.append(url); }

private slots:
    void initTestCase()
    {
        m_bridge = std::make_unique<host::CommandBridge>(std::make_unique<host::AsyncRuntime>(1));
        m_hostApi = std::make_unique<ui::BridgeHostApi>(*m_bridge);
        // The temporary folder keeps the tests away from the user's own data, and the fixed
        // language makes the English texts compared below predictable.
        m_root = std::make_unique<ui::UiRoot>(*m_hostApi, ui::UiRoot::Options{m_data.path(), QStringLiteral("en-US")});
        m_window = m_root->load();
        QVERIFY(m_window);
        // The height sets the numbers of later tests: a band at 40 % of 800 pixels has its centre
        // at 320.
        m_window->resize(1200, 800);
        m_window->show();
        // Layout and pictures need a window that is really on screen, so the program starts its
        // work only after that.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_root->start();
    }

    void theStartWindowIsTheDarkEmptyPageArea()
    {
        const QImage image = m_window->grabWindow();
        keepPicture(image, "start");
        // The point is the middle of the window, where the script shows once there is one.
        QVERIFY(near(image.pixelColor(600, 400), Qt::black));
        QVERIFY(item("pageArea"));
        // The banner item exists from the start and is merely hidden, which lets the tests look it
        // up before any notification is raised.
        QVERIFY(!item("notificationBanner")->isVisible());
    }

    void aSuccessNotificationShowsAGreenBannerUntilClicked()
    {
        m_root->notification()->showSuccess(QStringLiteral("File loaded successfully"));
        QQuickItem *banner = item("notificationBanner");
        // Waits until the fade-in is over; a half-transparent banner would show neither its final
        // colour nor a settled state to click on.
        QTRY_COMPARE(banner->opacity(), 1.0);
        const QPointF centre = banner->mapToScene(QPointF(banner->width() / 2, banner->height() / 2));
        QCOMPARE(qRound(banner->mapToScene(QPointF(0, 0)).y()), 60);
        QVERIFY(qAbs(centre.x() - m_window->width() / 2.0) < 1.0);
        // The banner is drawn through a layer, which may come a frame after the banner.
        const QPoint nearItsEnd = centre.toPoint() + QPoint(int(banner->width() / 2) - 60, 0);
        // Each try grabs a new picture. The point lies 60 pixels inside the right end: for a
        // banner 400 pixels wide, that is 140 to the right of its middle.
        QTRY_VERIFY(near(m_window->grabWindow().pixelColor(nearItsEnd), QColor("#4CAF50")));
        keepPicture(m_window->grabWindow(), "success-notification");
        QCOMPARE(item("notificationMessage")->property("text").toString(), QStringLiteral("File loaded successfully"));

        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        // The notification is gone as soon as the click is handled, but the banner still has to
        // fade, so only its visibility is waited for.
        QVERIFY(m_root->notification()->current() == nullptr);
        QTRY_VERIFY(!banner->isVisible());
    }

    void theCloseButtonHidesAndTheLanguageFollowsAtOnce()
    {
        m_root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
        m_root->notification()->showError(QStringLiteral("Could not read the file."), 0);
        QQuickItem *close = item("notificationClose");
        QTRY_VERIFY(close->isVisible() && item("notificationBanner")->opacity() == 1.0);
        QCOMPARE(close->property("label").toString(), QStringLiteral("Close"));

        m_root->i18nStore()->changeLanguage(QStringLiteral("de-DE"));
        // Compared without waiting, so the label has to change within changeLanguage() itself.
        QCOMPARE(close->property("label").toString(), QStringLiteral("Schließen"));
        // A message raised before the change keeps its language.
        QCOMPARE(item("notificationMessage")->property("text").toString(), QStringLiteral("Could not read the file."));

        const QPointF centre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QVERIFY(m_root->notification()->current() == nullptr);
    }

    // The notice about a held-back script offers to show it anyway, in a button that runs
    // what the notice offers and takes the notice away.
    void aNoticeOffersItsActionInAButton()
    {
        // The test before this one leaves the language at German, and the texts compared here are
        // English.
        m_root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
        // A Qt signal can be emitted from outside its class, so the notice is raised without a
        // script that really was held back.
        emit m_root->teleprompterStore()->scriptHeldBack(12);
        QQuickItem *action = item("notificationAction");
        QTRY_VERIFY(action->isVisible() && item("notificationBanner")->opacity() == 1.0);
        QCOMPARE(action->property("text").toString(), QStringLiteral("Show it anyway"));
        QVERIFY(item("notificationMessage")->property("text").toString().startsWith(QLatin1String("The last script stopped Vellumora")));
        keepPicture(m_window->grabWindow(), "held-back-notice");
        m_root->notification()->hideCurrent();
        // The old banner must be gone before the next notice, or its full opacity could satisfy
        // the wait that follows.
        QTRY_VERIFY(!item("notificationBanner")->isVisible());

        // The callback refers to this local variable; the click below uses the notice up before
        // the function ends.
        bool ran = false;
        m_root->notification()->showWarningWithAction(QStringLiteral("Offer"), QStringLiteral("Do it"), [&ran] { ran = true; });
        QTRY_VERIFY(action->isVisible() && item("notificationBanner")->opacity() == 1.0);
        QCOMPARE(action->property("text").toString(), QStringLiteral("Do it"));
        const QPointF centre = action->mapToScene(QPointF(action->width() / 2, action->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QVERIFY(ran);
        QVERIFY(m_root->notification()->current() == nullptr);

        // A notice that offers nothing shows no button.
        m_root->notification()->showInfo(QStringLiteral("Nothing to do"), 0);
        QTRY_VERIFY(item("notificationBanner")->opacity() == 1.0);
        // Checked only once the banner is fully shown, since a button that is merely not there yet
        // would pass as well.
        QVERIFY(!action->isVisible());
        m_root->notification()->hideCurrent();
        QTRY_VERIFY(!item("notificationBanner")->isVisible());
    }

    void theSampleShowsUnderTheBand()
    {
        // The sample is loaded after start(), so the text, its blocks and its height are each
        // waited for in turn.
        QTRY_VERIFY(m_root->teleprompterStore()->contentRaw().startsWith(QLatin1String("# Sample Teleprompter Script")));
        QQuickItem *script = item("scriptView");
        QTRY_VERIFY(script->property("blockCount").toInt() > 10);
        // Even a one-line script has a content height of 1600 in this window, so only a larger
        // value shows that the long text has been laid out.
        QTRY_VERIFY(m_root->teleprompterStore()->contentHeightPx() > 1600);
        // The viewport is the full height of the window, and a line is the font size times the
        // line height: 24 × 1.4 = 33.6 pixels.
        QCOMPARE(m_root->teleprompterStore()->viewportHeightPx(), 800.0);
        QCOMPARE(m_root->teleprompterStore()->lineHeightPx(), 24 * 1.4);
        keepPicture(m_window->grabWindow(), "sample");
    }

    void theBandFollowsLinesAndPosition_data()
    {
        // The band is 68 pixels high, so its top lies 34 above its centre: 40 % of 800 is 320,
        // which gives 286. At 0 % the top would be at -34 and is held at 0; at 100 % it is 766,
        // and the lower half hangs below the window.
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("bandY");
        QTest::newRow("40 %") << 40.0 << 320.0 - 34;
        QTest::newRow("0 %") << 0.0 << 0.0;
        QTest::newRow("100 %") << 100.0 << 800.0 - 34;
    }

    void theBandFollowsLinesAndPosition()
    {
        QFETCH(double, percent);
        QFETCH(double, bandY);
        m_root->prefsStore()->setHighlightBandPosPct(percent);
        QQuickItem *band = item("highlightBand");
        QTRY_COMPARE(band->height(), 68.0);
        QTRY_COMPARE(band->y(), bandY);
        // The pointer's middle marks the exact percentage even where the band is held back: at 0 %
        // it sits at 0, while the band's centre is at 34.
        QCOMPARE(item("pointerLeft")->y() + item("pointerLeft")->height() / 2, 800 * percent / 100);
        // With the band at the very bottom nothing is left beneath it to dim.
        if (percent == 100.0)
            QCOMPARE(item("dimmingBottom")->height(), 0.0);
        // Other tests count on the band's centre being at 320.
        m_root->prefsStore()->setHighlightBandPosPct(40);
    }

    void draggingAHandleMovesTheBandAndStoresItWhereTheDragEnds()
    {
        m_root->prefsStore()->setHighlightBandPosPct(40);
        m_root->prefsStore()->save();
        // Puts a known position into storage first, so that the unchanged 40 read during the drag
        // means something.
        QTRY_COMPARE(storedBandPosition(), 40.0);
        QQuickItem *handle = item("bandHandle-left");
        QVERIFY(handle);
        const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, start);
        QTest::mouseMove(m_window, start + QPoint(0, 50));
        QTest::mouseMove(m_window, start + QPoint(0, 100));
        // The whole way from the press counts: 100 of 800 pixels is 12.5 %, which added to 40
        // gives 52.5.
        QCOMPARE(m_root->prefsStore()->highlightBandPosPct(), 52.5);
        // Sideways movement has no effect, and going 2000 up would mean 40 - 250 = -210 %, which
        // is held at 0. In the same way 5000 down is held at 100.
        QTest::mouseMove(m_window, start + QPoint(300, -2000));
        QCOMPARE(m_root->prefsStore()->highlightBandPosPct(), 0.0);
        QTest::mouseMove(m_window, start + QPoint(0, 5000));
        QCOMPARE(m_root->prefsStore()->highlightBandPosPct(), 100.0);
        // The preference follows every move, but storage still has the old value: it is written
        // when the button is released, not for each step.
        QCOMPARE(storedBandPosition(), 40.0);
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, start + QPoint(0, 5000));
        QTRY_COMPARE(storedBandPosition(), 100.0);
        m_root->prefsStore()->setHighlightBandPosPct(40);
        // Saved as well as set, because the release above has stored 100.
        m_root->prefsStore()->save();
        QTRY_COMPARE(storedBandPosition(), 40.0);
    }

    // Every change that lays the script out again keeps the same line of the same block
    // under the band, and the way back returns to the same offset.
    void aReLayoutKeepsTheLineUnderTheBand_data()
    {
        // The text is also what apply() decides by. Its last branch takes whatever is not named
        // before it, so a new row without a branch of its own would resize the window.
        QTest::addColumn<QString>("change");
        QTest::newRow("font size") << "font size";
        QTest::newRow("line height") << "line height";
        QTest::newRow("font") << "font";
        QTest::newRow("alignment") << "alignment";
        QTest::newRow("window width") << "window width";
    }

    void aReLayoutKeepsTheLineUnderTheBand()
    {
        QFETCH(QString, change);
        QTRY_VERIFY(m_root->teleprompterStore()->contentHeightPx() > 1600);
        QQuickItem *script = item("scriptView");
        ui::TeleprompterStore *store = m_root->teleprompterStore();
        ui::PrefsStore *prefs = m_root->prefsStore();
        const double fontSize = prefs->fontSizePx();
        const double lineHeightFactor = prefs->lineHeight();
        struct Place
        {
            int block = -1;
            int line = -1;
        };
        // The scroll offset counts from the top of the content and the blocks from the top of the
        // script, so the script's own y is taken off: offset 1000 and y 400 give 1000 - 400 + 320
        // = 920.
        const auto placeUnderTheBand = [&] {
            // The band's centre is 40 % down the 800-pixel window.
            const double y = store->scrollOffset() - script->y() + 320;
            Place place;
            QMetaObject::invokeMethod(script, "blockAt", Q_RETURN_ARG(int, place.block), Q_ARG(double, y));
            QRectF rect;
            QMetaObject::invokeMethod(script, "blockRect", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, place.block));
            place.line = int((y - rect.top()) / (prefs->fontSizePx() * prefs->lineHeight()));
            return place;
        };
        // Makes the row's change or takes it back, so both directions go through the same path.
        // The saved font is read only when it is taken back, by which time it has been noted.
        const auto apply = [&](bool changed) {
            if (change == QLatin1String("font size"))
                prefs->setFontSizePx(changed ? 48 : fontSize);
            else if (change == QLatin1String("line height"))
                prefs->setLineHeight(changed ? 2.2 : lineHeightFactor);
            else if (change == QLatin1String("font"))
                prefs->setFontFamily(changed ? QStringLiteral("DejaVu Serif") : m_defaultFont);
            else if (change == QLatin1String("alignment"))
                prefs->setTextAlignment(changed ? QStringLiteral("left") : QStringLiteral("center"));
            else
                m_window->resize(changed ? 700 : 1200, 800);
            prefs->applyCSSVariables();
        };
        m_defaultFont = prefs->fontFamily();
        // The middle of a long paragraph, a few lines into it.
        store->updateScrollOffset(store->maxOffset() / 2);
        const Place before = placeUnderTheBand();
        // With several blocks above it, the place can only stay if their changed heights are made
        // up for in the scroll offset.
        QVERIFY(before.block > 3);
        const double offset = store->scrollOffset();
        // Measured before the change, because the old height of the block cannot be asked for
        // afterwards.
        const QRectF beforeRect = [&] {
            QRectF rect;
            QMetaObject::invokeMethod(script, "blockRect", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, before.block));
            return rect;
        }();

        // A new window size reaches the frame on the window's own event; the new layout follows.
        QQuickItem *frame = item("teleprompterFrame");
        // Both conditions are needed: right after a resize no layout may be pending yet because
        // the new width has not arrived, and for the other changes the width is the same
        // throughout.
        const auto laidOutAt = [&](double width) { return frame->width() == width && !script->property("layoutPending").toBool(); };
        apply(true);
        QTRY_VERIFY(laidOutAt(change == QLatin1String("window width") ? 700 : 1200));
        const Place changed = placeUnderTheBand();
        QCOMPARE(changed.block, before.block);
        // Lines wrap anew: the line kept is the one as far into the block.
        QRectF rect;
        QMetaObject::invokeMethod(script, "blockRect", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, before.block));
        const double lineHeight = prefs->fontSizePx() * prefs->lineHeight();
        const double expectedLine = (before.line + 0.5) * (fontSize * lineHeightFactor) / beforeRect.height() * rect.height() / lineHeight;
        QVERIFY2(qAbs(changed.line + 0.5 - expectedLine) <= 1.0,
                 qPrintable(QStringLiteral("line %1 under the band, about %2 expected").arg(changed.line).arg(expectedLine)));

        apply(false);
        // The offset may differ by less than one font size, but the block and line checked next
        // must be exactly the old ones.
        QTRY_VERIFY(laidOutAt(1200) && qAbs(store->scrollOffset() - offset) < fontSize);
        QCOMPARE(placeUnderTheBand().block, before.block);
        QCOMPARE(placeUnderTheBand().line, before.line);
        store->toHome();
    }

    void theGripsHideWhilePlaying()
    {
        for (const char *name : {"bandHandle-left", "bandHandle-right"})
            QVERIFY(item(name)->isVisible());
        // The handles are checked without waiting, so their visibility has to follow play() and
        // pause() at once.
        m_root->teleprompterStore()->play();
        for (const char *name : {"bandHandle-left", "bandHandle-right"})
            QVERIFY(!item(name)->isVisible());
        m_root->teleprompterStore()->pause();
        for (const char *name : {"bandHandle-left", "bandHandle-right"})
            QVERIFY(item(name)->isVisible());
    }

    void mirroringFlipsOnlyTheText()
    {
        QQuickItem *band = item("highlightBand");
        QQuickItem *pointer = item("pointerRight");
        // An earlier test may have left the band on its way, so it has to be at rest before its
        // place is noted for comparison.
        QTRY_COMPARE(band->y(), 320.0 - 34);
        const QRectF bandBefore(band->mapToScene(QPointF(0, 0)), band->size());
        const QPointF pointerBefore = pointer->mapToScene(QPointF(0, 0));
        m_root->prefsStore()->toggleMirrorH();
        m_root->prefsStore()->toggleMirrorV();
        QQuickItem *container = item("teleprompterContainer");
        const QPointF topLeft = container->mapToScene(QPointF(0, 0));
        // Mirrored both ways, the container's top left corner appears at its bottom right, at
        // (1200, 800) if it fills the window.
        QCOMPARE(topLeft, QPointF(container->width(), container->height()));
        QCOMPARE(QRectF(band->mapToScene(QPointF(0, 0)), band->size()), bandBefore);
        QCOMPARE(pointer->mapToScene(QPointF(0, 0)), pointerBefore);
        keepPicture(m_window->grabWindow(), "mirrored");
        // A second toggle undoes the first, leaving the text readable for the tests that follow.
        m_root->prefsStore()->toggleMirrorH();
        m_root->prefsStore()->toggleMirrorV();
    }

    void aBurstOfWheelStepsGivesOneManualScroll()
    {
        QQuickItem *frame = item("teleprompterFrame");
        QSignalSpy reports(frame, SIGNAL(manualScroll(double)));
        const QPoint centre(600, 400);
        for (int i = 0; i < 5; ++i) {
            // A delta of -120 is one notch of an ordinary wheel, towards the end of the script.
            // The 10 ms between steps keep them together as one burst.
            QWheelEvent wheel(centre, m_window->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(m_window, &wheel);
            QTest::qWait(10);
        }
        // Nothing may be reported while the burst lasts. After the single report, the further 120
        // ms would show a second one that comes late.
        QCOMPARE(reports.count(), 0);
        QTRY_COMPARE(reports.count(), 1);
        QTest::qWait(120);
        QCOMPARE(reports.count(), 1);
        const double position = reports.first().first().toDouble();
        QVERIFY(position > 0);
        // The reported position has to be the one the store holds, or playback would go on from
        // another place than the user scrolled to.
        QCOMPARE(m_root->teleprompterStore()->scrollOffset(), position);
        m_root->teleprompterStore()->toHome();
    }

    void aShorterScriptShrinksTheContentHeight()
    {
        QString longScript;
        for (int i = 0; i < 200; ++i)
            longScript += QStringLiteral("Paragraph %1 of a long script.\n\n").arg(i);
        m_root->teleprompterStore()->setContent(longScript);
        QTRY_VERIFY(m_root->teleprompterStore()->contentHeightPx() > 10000);
        m_root->teleprompterStore()->setContent(QStringLiteral("Just one line."));
        // The height does not shrink to that of the one line: it stays at 1600, twice the
        // viewport, which leaves 1600 - 800 = 800 to scroll.
        QTRY_COMPARE(m_root->teleprompterStore()->contentHeightPx(), 1600.0);
        QCOMPARE(m_root->teleprompterStore()->maxOffset(), 800.0);
    }

    void aTallerWindowMovesTheBandCentre()
    {
        QQuickItem *band = item("highlightBand");
        QTRY_COMPARE(band->y() + band->height() / 2, 320.0);
        m_window->resize(1200, 1000);
        // The percentage is kept and not the pixel position: 40 % of 1000 is 400.
        QTRY_COMPARE(band->y() + band->height() / 2, 400.0);
        QCOMPARE(item("pointerLeft")->y() + item("pointerLeft")->height() / 2, 400.0);
        QTRY_COMPARE(m_root->teleprompterStore()->viewportHeightPx(), 1000.0);
        m_window->resize(1200, 800);
        // Waits for the old size to arrive, as the next tests click and measure by it.
        QTRY_COMPARE(m_root->teleprompterStore()->viewportHeightPx(), 800.0);
    }

    void aClickOnTheScreenIsATap()
    {
        QObject *pageState = item("teleprompterPage")->property("pageState").value<QObject *>();
        QVERIFY(pageState);
        // A tap toggles the toolbar, so the test goes by what it was before; the second click puts
        // it back.
        const bool before = pageState->property("toolbarVisible").toBool();
        QSignalSpy taps(pageState, SIGNAL(teleprompterTap()));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(600, 150));
        QCOMPARE(taps.count(), 1);
        QCOMPARE(pageState->property("toolbarVisible").toBool(), !before);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(600, 150));
        QCOMPARE(pageState->property("toolbarVisible").toBool(), before);
    }

    // The teleprompter is no browser: a link in a script is text like any other.
    void aClickOnALinkIsATapAndOpensNothing()
    {
        // For these schemes Qt now calls the named slot and opens no browser, so an opened link
        // would leave its address in m_openedUrls.
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "recordOpenedUrl");
        QQuickItem *view = item("scriptView");
        // Connected before the import, so that the drawing of this script cannot be missed. Once
        // it is reported, the blocks searched below are there.
        QSignalSpy drawn(view, SIGNAL(scriptDrawn(QString)));
        m_root->teleprompterStore()->importContent(
            QStringLiteral("[Read the whole speech on the web site, every word of this line is a link](https://example.org/speech)"));
        QTRY_COMPARE(drawn.count(), 1);
        // Makes sure that the script really contains a link; if it had been dropped on import, the
        // clicks below would prove nothing.
        QVERIFY(m_root->teleprompterStore()->contentHtml().contains(QLatin1String("href=\"https://example.org/speech\"")));
        QQuickItem *block = nullptr;
        // Takes the topmost visible block. Invisible ones are passed over, as they show nothing
        // that could be clicked.
        for (QQuickItem *child : view->childItems()) {
            if (child->inherits("vellumora::ui::ScriptBlockItem") && child->isVisible() && (!block || child->y() < block->y()))
                block = child;
        }
        QVERIFY(block);
        const QPoint onTheLink = block->mapToScene(QPointF(block->width() / 2, block->height() / 2)).toPoint();
        // A point outside the window would let the click go nowhere, and no link would open for
        // the wrong reason.
        QVERIFY(m_window->contentItem()->contains(onTheLink));

        QObject *pageState = item("teleprompterPage")->property("pageState").value<QObject *>();
        const bool before = pageState->property("toolbarVisible").toBool();
        QSignalSpy taps(pageState, SIGNAL(teleprompterTap()));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, onTheLink);
        QCOMPARE(taps.count(), 1);
        QCOMPARE(pageState->property("toolbarVisible").toBool(), !before);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, onTheLink);
        QCOMPARE(pageState->property("toolbarVisible").toBool(), before);
        // No browser opens, then or a little later.
        QTest::qWait(100);
        QVERIFY(m_openedUrls.isEmpty());
        // The handlers refer to this object, so they are taken out again when the test is done.
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void touchGestures_data()
    {
        // A positive dy is a movement down the screen, in pixels, and the hold is the time the
        // finger rests halfway through it.
        QTest::addColumn<int>("dy");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("swipe down") << 80 << 0 << "swipeDown";
        QTest::newRow("swipe up") << -80 << 0 << "swipeUp";
        QTest::newRow("short touch") << 10 << 0 << "tap";
        QTest::newRow("press and hold") << 10 << 600 << "pressHold";
    }

    void touchGestures()
    {
        QFETCH(int, dy);
        QFETCH(int, holdMs);
        QFETCH(QString, expected);
        // Static, so that the four rows share one touch device and do not register a new one each.
        static QPointingDevice *screen = QTest::createTouchDevice();
        QQuickItem *frame = item("teleprompterFrame");
        QSignalSpy swipeDown(frame, SIGNAL(swipeDown()));
        QSignalSpy swipeUp(frame, SIGNAL(swipeUp()));
        QSignalSpy tap(frame, SIGNAL(tap()));
        QSignalSpy hold(frame, SIGNAL(pressHold()));
        const QPoint start(600, 400);
        QTest::touchEvent(m_window, screen).press(0, start);
        QTest::touchEvent(m_window, screen).move(0, start + QPoint(0, dy / 2));
        // The finger rests after half the way, which for the held touch is only 5 pixels from
        // where it went down.
        if (holdMs)
            QTest::qWait(holdMs);
        QTest::touchEvent(m_window, screen).move(0, start + QPoint(0, dy));
        QTest::touchEvent(m_window, screen).release(0, start + QPoint(0, dy));
        // Each row checks all the gestures, so a swipe that also counted as a tap or a hold would
        // fail.
        QCOMPARE(swipeDown.count(), expected == QLatin1String("swipeDown") ? 1 : 0);
        QCOMPARE(swipeUp.count(), expected == QLatin1String("swipeUp") ? 1 : 0);
        QCOMPARE(hold.count(), expected == QLatin1String("pressHold") ? 1 : 0);
        if (expected != QLatin1String("tap"))
            QCOMPARE(tap.count(), 0);
        else
            QVERIFY(tap.count() >= 1);
        // A swipe may set the text moving: it is the user's own scroll once it stands still.
        QQuickItem *container = item("teleprompterContainer");
        // Going home while the text still coasts could be undone by the rest of the movement, so
        // the container must stand still and the store must have taken over its position first.
        QTRY_VERIFY(!container->property("moving").toBool()
                    && m_root->teleprompterStore()->scrollOffset() == container->property("contentY").toDouble());
        m_root->teleprompterStore()->toHome();
    }

    // On disk before the display gets the script, gone once a frame has shown it: a crash
    // in between is what the next start finds.
    void aNewScriptIsMarkedUntilItsFirstFrameIsDrawn()
    {
        // A second store on the same database file reads what has really been written, not what
        // the running program holds in memory.
        const ui::LocalStore local(QDir(m_data.path()).filePath(QStringLiteral("local-storage.db")));
        const QString markKey = QString::fromLatin1(ui::DisplayGuard::kShowingKey);
        QSignalSpy drawn(item("scriptView"), SIGNAL(scriptDrawn(QString)));
        m_root->teleprompterStore()->importContent(QStringLiteral("# Drawn at last"));
        // Compared without letting the event loop run, so the mark has to be written within
        // importContent(), before a frame can be drawn.
        QCOMPARE(local.getItem(markKey), std::optional(ui::DisplayGuard::fingerprint(QStringLiteral("# Drawn at last"))));
        QTRY_VERIFY(!local.getItem(markKey));
        QCOMPARE(drawn.count(), 1);
        // The signal carries the HTML that was drawn, which ties the report to this script and not
        // to an earlier one.
        QCOMPARE(drawn.first().first().toString(), m_root->teleprompterStore()->contentHtml());
    }

    // Keys the presenter bound bring each heading's first line onto the band, one after the
    // other; past the last (or before the first) there is nowhere to go.
    void sectionJumpsLandEachHeadingOnTheBand()
    {
        ui::TeleprompterStore *store = m_root->teleprompterStore();
        ui::PresenterPrefs *presenter = m_root->presenterPrefs();
        // Holds whatever script the earlier tests left, so that it can be put back at the end.
        const QString sample = store->contentRaw();
        const QString longParagraph = QStringLiteral("Words to read slowly and clearly, one line after the other. ").repeated(12);
        // Headings and paragraphs take turns, which gives six blocks: the headings are 0, 2 and 4,
        // the paragraphs 1, 3 and 5.
        store->setContent(QStringLiteral("# One\n\n") + longParagraph + QStringLiteral("\n\n## Two\n\n") + longParagraph
                          + QStringLiteral("\n\n### Three\n\n") + longParagraph);
        QQuickItem *script = item("scriptView");
        QTRY_COMPARE(script->property("blockCount").toInt(), 6);
        // Jumps go by where the blocks are, so the layout has to be finished before the first key.
        QTRY_VERIFY(!script->property("layoutPending").toBool());
        store->toHome();
        presenter->updateHotkey(QStringLiteral("section-next"), {{"key", "n"}, {"action", "section-next"}});
        presenter->updateHotkey(QStringLiteral("section-previous"), {{"key", "p"}, {"action", "section-previous"}});
        // Bound beside the twenty, the keys count when another binding is chosen.
        QVERIFY(m_root->hotkeyManager()->isKeyInUse(ui::HotkeyDefinition{QStringLiteral("n"), false, false, false, QString(), QString()},
                                                    QStringLiteral("toggle-play")));

        // The block on the reading line (40 % down the window) and how far from its middle.
        const auto onTheLine = [&] {
            const double y = store->scrollOffset() - script->y() + 320;
            int block = -1;
            QMetaObject::invokeMethod(script, "blockAt", Q_RETURN_ARG(int, block), Q_ARG(double, y));
            // The distance is given as a share of the block's height: 10 pixels below the middle
            // of a block 50 high is 0.2.
            QRectF rect;
            QMetaObject::invokeMethod(script, "blockRect", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, block));
            // In lines of the block: a one-line heading is on the band within a quarter.
            return std::pair{block, (y - rect.center().y()) / rect.height()};
        };
        // A key that has nowhere to go moves nothing, then or a little later.
        const auto staysAfter = [&](char key) {
            const double before = store->scrollOffset();
            QTest::keyClick(m_window, key);
            QTest::qWait(50);
            return store->scrollOffset() == before;
        };
        // At the top of the script the first heading is not on the band yet, so the first press
        // goes to block 0 and not to block 2.
        for (const int heading : {0, 2, 4}) {
            QTest::keyClick(m_window, 'n');
            QTRY_COMPARE(onTheLine().first, heading);
            QVERIFY2(qAbs(onTheLine().second) <= 0.25, qPrintable(QString::number(onTheLine().second)));
        }
        keepPicture(m_window->grabWindow(), "section-jump-last");
        QVERIFY(staysAfter('n'));
        // The way back starts on block 4, so two presses pass block 2 and end on block 0, and a
        // third has nowhere to go.
        for (const int heading : {2, 0}) {
            QTest::keyClick(m_window, 'p');
            QTRY_COMPARE(onTheLine().first, heading);
        }
        QVERIFY(staysAfter('p'));

        // Between headings, "previous" is the heading of the section being read.
        store->updateScrollOffset(store->scrollOffset() + 200);
        // Confirms that 200 pixels further on the first paragraph is on the line, so that going
        // back to block 0 is a jump from inside its section.
        QCOMPARE(onTheLine().first, 1);
        QTest::keyClick(m_window, 'p');
        QTRY_COMPARE(onTheLine().first, 0);

        // The bindings live in the shared root, so "n" and "p" would stay bound in later tests;
        // the check after this shows that "n" is free again.
        presenter->resetHotkeys();
        QVERIFY(!m_root->hotkeyManager()->isKeyInUse(ui::HotkeyDefinition{QStringLiteral("n"), false, false, false, QString(), QString()},
                                                     QStringLiteral("toggle-play")));
        store->setContent(sample);
        QTRY_VERIFY(!script->property("layoutPending").toBool());
        store->toHome();
    }

    void cleanupTestCase()
    {
        // Reverse of the order in initTestCase(): the root refers to the host API, and the host
        // API to the bridge.
        m_root.reset();
        m_hostApi.reset();
        m_bridge.reset();
    }
};

int main(int argc, char **argv)
{
    // The style must be chosen before the first QML that uses the controls is loaded; later calls
    // have no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    // Created after the application and so destroyed before it, which lets its members go while Qt
    // is still running.
    TestAppViews test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_views.moc"
