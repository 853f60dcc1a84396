#include "talent/talent_display.h"
#include "talent/talent_placement.h"
#include "settings/prefs_store.h"
#include "settings/presenter_prefs.h"
#include "prompter/teleprompter_store.h"
#include "views/ui_harness.h"

#include <QQmlExtensionPlugin>
#include <QScreen>
#include <QTest>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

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

Reading readingOf(QQuickItem *script)
{
    const double y = script->property("viewportTop").toDouble() + script->property("readingLine").toDouble();
    Reading reading;
    QMetaObject::invokeMethod(script, "blockAt", Q_RETURN_ARG(int, reading.block), Q_ARG(double, y));
    QRectF rect;
    QMetaObject::invokeMethod(script, "blockRect", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, reading.block));
    reading.blockHeight = rect.height();
    reading.fraction = rect.height() > 0 ? (y - rect.top()) / rect.height() : 0;
    return reading;
}

// A monitor plugged in beside the platform's own screen.
class PluggedScreen : public QPlatformScreen
{
public:
    PluggedScreen(QString name, QRect geometry) : m_name(std::move(name)), m_geometry(geometry) {}
    QRect geometry() const override { return m_geometry; }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_RGB32; }
    QString name() const override { return m_name; }

private:
    QString m_name;
    QRect m_geometry;
};

QString longScript()
{
    const QString paragraph = QStringLiteral("Words to read slowly and clearly, one line after the other. ").repeated(10);
    QString script;
    for (int section = 1; section <= 6; ++section)
        script += QStringLiteral("## Part %1\n\n%2\n\n%2\n\n").arg(section).arg(paragraph);
    return script;
}
} // namespace

class TestTalentViews : public QObject
{
    Q_OBJECT
    UiHarness h;

    TalentDisplay &talent() const { return *h.root->talentDisplay(); }
    QQuickWindow *talentWindow() const
    {
        return qobject_cast<QQuickWindow *>(h.item("talentDisplayLoader")->property("item").value<QObject *>());
    }
    QQuickItem *talentItem(const char *name) const { return UiHarness::findItem(talentWindow()->contentItem(), QString::fromLatin1(name)); }
    QQuickItem *operatorScript() const { return h.item("scriptView"); }
    QQuickItem *talentScript() const { return talentItem("scriptView"); }

    bool openTalent()
    {
        talent().setOpen(true);
        return QTest::qWaitFor([&] { return talentWindow() && talentWindow()->isExposed(); });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(h.open(1000, 700));
        QTRY_VERIFY(h.item("scriptView"));
        // Keys act once the page has started; a key sent before is lost, however long one waits.
        QTRY_VERIFY_WITH_TIMEOUT(h.item("teleprompterPage")->property("pageState").value<QObject *>()->property("started").toBool(), 15000);
        h.root->teleprompterStore()->setContent(longScript());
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
        QTest::newRow("the operator's own, when chosen") << QStringList{"A", "B"} << "A"
                                                         << "A" << true;
        QTest::newRow("the chosen one unplugged: a window on the primary") << QStringList{"A", "B"} << "C"
                                                                           << "A" << false;
    }

    void placementFollowsTheScreens()
    {
        QFETCH(QStringList, screens);
        QFETCH(QString, chosen);
        QFETCH(QString, screen);
        QFETCH(bool, fullScreen);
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
        QCOMPARE(talent().placedOn(), talent().screens().first().toMap().value("name").toString());
        const QRect area = primary->availableGeometry();
        QCOMPARE(talentWindow()->geometry().center(), area.center());
        QCOMPARE(talentWindow()->width(), qRound(area.width() * TalentDisplay::kWindowedShare));
        QVERIFY(!(talentWindow()->flags() & Qt::FramelessWindowHint));
        // Only the script: no toolbar, no band grips.
        QVERIFY(!talentItem("floatingToolbar"));
        QVERIFY(!talentItem("bandHandle-left")->isVisible());
        keepPicture(talentWindow(), QStringLiteral("talent-window"));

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
        QVERIFY(!talent().fullScreen());
        QScreen *primary = QGuiApplication::primaryScreen();

        auto *plugged = new PluggedScreen(QStringLiteral("Studio-2"), QRect(primary->geometry().right() + 1, 0, 1024, 768));
        QWindowSystemInterface::handleScreenAdded(plugged);
        QTRY_VERIFY(talent().fullScreen());
        QCOMPARE(talent().placedOn(), QStringLiteral("Studio-2"));
        QCOMPARE(talentWindow()->screen()->name(), QStringLiteral("Studio-2"));
        QTRY_COMPARE(talentWindow()->visibility(), QWindow::FullScreen);
        QCOMPARE(talentWindow()->geometry(), QRect(primary->geometry().right() + 1, 0, 1024, 768));
        QCOMPARE(talent().screens().size(), 2);

        QWindowSystemInterface::handleScreenRemoved(plugged);
        QTRY_VERIFY(!talent().fullScreen());
        QCOMPARE(talentWindow()->screen(), primary);
        QTRY_VERIFY(talentWindow()->visibility() != QWindow::FullScreen);
        QVERIFY(primary->availableGeometry().contains(talentWindow()->geometry()));
        QVERIFY(talentWindow()->isVisible());
        QCOMPARE(talent().screens().size(), 1);
        h.root->presenterPrefs()->setTalentScreen(QString());
        talent().setOpen(false);
        QTRY_VERIFY(!talentWindow());
    }

    // Playing, stepping and jumping, in every frame either window draws, the talent reads the
    // block the operator reads, as far into it, whatever its size and its own mirroring.
    void bothWindowsReadTheSameTextInEveryFrame()
    {
        TeleprompterStore *store = h.root->teleprompterStore();
        store->toHome();
        QVERIFY(openTalent());
        QTRY_VERIFY(!talentScript()->property("layoutPending").toBool());
        QCOMPARE(talentScript()->property("blockCount").toInt(), 18);
        // A smaller window of another shape: type and reading line differ from the operator's.
        QVERIFY(talentWindow()->width() < h.window->width());

        int frames = 0;
        int operatorFrames = 0;
        int talentFrames = 0;
        int compared = 0;
        double worst = 0;
        QString worstAt;
        const auto check = [&] {
            ++frames;
            const Reading leader = readingOf(operatorScript());
            const Reading follower = readingOf(talentScript());
            if (leader.block < 0 && follower.block < 0)
                return;
            ++compared;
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
            const int operatorBefore = operatorFrames;
            const int talentBefore = talentFrames;
            return QTest::qWaitFor([&] { return operatorFrames > operatorBefore && talentFrames > talentBefore; });
        };
        const auto movesOn = [&](double px) {
            const double from = store->scrollOffset();
            return QTest::qWaitFor([&] { return store->scrollOffset() >= from + px; });
        };

        h.root->prefsStore()->setSpeedPxPerSec(200);
        store->play();
        QVERIFY(movesOn(240));
        h.root->presenterPrefs()->setTalentMirrorV(true);
        QVERIFY(movesOn(120));
        store->pause();
        for (const int lines : {5, -1, 5, 1}) {
            store->stepLines(lines);
            QVERIFY(bothDrawn());
        }
        QQuickItem *frame = h.item("teleprompterFrame");
        for (const int direction : {1, 1, -1}) {
            QMetaObject::invokeMethod(frame, "jumpToSection", Q_ARG(QVariant, direction));
            QVERIFY(bothDrawn());
        }
        disconnect(onOperator);
        disconnect(onTalent);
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
        QVERIFY(talentWindow()->close());
        QTRY_VERIFY(!talentWindow());
        QVERIFY(!talent().isOpen());
        QVERIFY(store->isPlaying());
        const double offset = store->scrollOffset();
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
        QCOMPARE(talentItem("talentLeft")->property("text").toString(), QStringLiteral("\u2212") + left);
        store->updateScrollOffset(store->maxOffset() / 2);
        QTRY_VERIFY(talentItem("talentProgress")->width() > 0);
        QCOMPARE(talentItem("talentProgress")->width() / talentItem("talentProgress")->parentItem()->width(),
                 h.item("floatingToolbar")->property("progress").toDouble());

        presenter->setCountdown(true);
        store->play();
        QVERIFY(talentItem("talentCountdown")->isVisible());
        QCOMPARE(talentItem("talentCountdown")->property("text").toString(), QStringLiteral("3"));
        keepPicture(talentWindow(), QStringLiteral("talent-countdown"));
        store->cancelCountdown();
        QVERIFY(!talentItem("talentCountdown")->isVisible());
        QVERIFY(!store->isPlaying());
        presenter->setCountdown(false);
        presenter->setTalentShowsTime(false);
        talent().setOpen(false);
        QTRY_VERIFY(!talentWindow());
        store->toHome();
    }

    void cleanupTestCase()
    {
        h.root.reset();
        h.bridge.reset();
    }
};

VELLUMORA_VIEW_TEST_MAIN(TestTalentViews)

#include "test_talent_views.moc"
