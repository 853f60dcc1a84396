// The main window's size, place and title, on screens plugged in through the platform's own
// interface.
#include "shell/app_context.h"
#include "shell/frame_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

using namespace vellumora::host;

namespace {
// A monitor with a panel: what is left free is less than the whole screen.
class PluggedScreen : public QPlatformScreen
{
public:
    PluggedScreen(QRect geometry, QRect available) : m_geometry(geometry), m_available(available) {}
    QRect geometry() const override { return m_geometry; }
    // The base class would return the full geometry here, and the rows with a panel could not be
    // expressed.
    QRect availableGeometry() const override { return m_available; }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_RGB32; }
    QString name() const override { return QStringLiteral("plugged"); }

private:
    QRect m_geometry;
    QRect m_available;
};
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the function of the same name without _data once for each row, and QFETCH finds
    // the values by these column names.
    void theWindowFitsTheRoomItsScreenLeaves_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QSize>("minimum");
        // Centring by hand: (1920 - 1200) / 2 = 360 and (1080 - 800) / 2 = 140.
        QTest::newRow("large screen: the configured size, centred")
            << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080) << QRect(360, 140, 1200, 800) << QSize(800, 600);
        // The width fits and is centred at 40, while the height is cut from 800 to the free 768
        // and starts below the panel at 32.
        QTest::newRow("1280 x 800 with a top panel")
            << QRect(0, 0, 1280, 800) << QRect(0, 32, 1280, 768) << QRect(40, 32, 1200, 768) << QSize(800, 600);
        // The minimum height shrinks with the room, from 600 to 570; otherwise it would force the
        // window under the panel.
        QTest::newRow("800 x 600 with a bottom panel")
            << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 570) << QRect(0, 0, 800, 570) << QSize(800, 570);
        QTest::newRow("smaller than the minimum")
            << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480) << QSize(640, 480);
        // Centring starts from the screen's own origin: 1920 + (1280 - 1200) / 2 = 1960.
        QTest::newRow("a screen right of another")
            << QRect(1920, 0, 1280, 1024) << QRect(1920, 0, 1280, 1024) << QRect(1960, 112, 1200, 800) << QSize(800, 600);
    }

    void theWindowFitsTheRoomItsScreenLeaves()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QRect, window);
        QFETCH(QSize, minimum);
        auto *plugged = new PluggedScreen(screen, available);
        // Qt now holds the platform screen and deletes it in handleScreenRemoved, so the test does
        // not delete it.
        QWindowSystemInterface::handleScreenAdded(plugged);
        // A screen added as non-primary is appended, so the new one is the last in the list.
        QScreen *added = QGuiApplication::screens().last();
        QCOMPARE(added->availableGeometry(), available);
        {
            // The inner block destroys the window before its screen is removed.
            QWindow main;
            // Set before the configuration is applied, since the expected geometry depends on this
            // screen's free room.
            main.setScreen(added);
            applyWindowConfig(main, MainWindowConfig{});
            QCOMPARE(main.geometry(), window);
            QCOMPARE(main.minimumSize(), minimum);
            QVERIFY(available.contains(main.geometry()));
            QCOMPARE(main.title(), QStringLiteral("Vellumora - Teleprompter"));
            QCOMPARE(main.objectName(), QStringLiteral("main"));
        }
        QWindowSystemInterface::handleScreenRemoved(plugged);
    }

    // Framed by a window manager, the window's frame is brought inside the free room.
    void theFrameIsBroughtInsideTheFreeRoom_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("inside: kept") << QRect(39, 20, 1202, 825) << QRect(0, 0, 1920, 1080) << QRect(39, 20, 1202, 825);
        // The height is cut from 825 to 800 and the top moves from -20 to 0; x stays 39, which is
        // also the centred value, (1280 - 1202) / 2.
        QTest::newRow("title bar above a 1280 x 800 screen")
            << QRect(39, -20, 1202, 825) << QRect(0, 0, 1280, 800) << QRect(39, 0, 1202, 800);
        QTest::newRow("larger than 800 x 600 less a panel") << QRect(-2, -20, 804, 625) << QRect(0, 0, 800, 570) << QRect(0, 0, 800, 570);
        // The right edge would be at 1400, beyond 1280. The frame keeps its size but is centred on
        // both axes, so y changes from 100 to 250 although it fitted vertically.
        QTest::newRow("fits, but hangs off the side") << QRect(1000, 100, 400, 300) << QRect(0, 0, 1280, 800) << QRect(440, 250, 400, 300);
        // An empty rectangle counts as unknown room, not as room of size zero, so the frame is not
        // shrunk to nothing.
        QTest::newRow("no room known: kept") << QRect(39, -20, 1202, 825) << QRect() << QRect(39, -20, 1202, 825);
    }

    void theFrameIsBroughtInsideTheFreeRoom()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, fitted);
        QCOMPARE(FrameFit::fitted(frame, available), fitted);
    }

    void theTitleNamesTheScriptShown_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("title");
        QTest::newRow("none") << ""
                              << "Vellumora - Teleprompter";
        QTest::newRow("a file") << "talk.md"
                                << "talk.md - Vellumora - Teleprompter";
        // Blank after trimming is treated like no script, so no separator is left in front of the
        // title.
        QTest::newRow("blank name") << "  "
                                    << "Vellumora - Teleprompter";
        // Outer spaces are dropped, while the one inside the name stays.
        QTest::newRow("spaces around") << " Keynote 2027.txt "
                                       << "Keynote 2027.txt - Vellumora - Teleprompter";
    }

    void theTitleNamesTheScriptShown()
    {
        QFETCH(QString, script);
        QFETCH(QString, title);
        QCOMPARE(mainWindowTitle(MainWindowConfig{}, script), title);
    }
};

// Supplies main with the application object, which must exist before screens can be added or
// windows created.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
