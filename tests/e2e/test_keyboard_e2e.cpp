// Drives the built program in a real X window with xdotool, as a user at the keyboard would.
#include "diagnostics/scroll_probe.h"
#include "e2e/x11_driver.h"
#include "core/ordered_json.h"
#include "storage/storage_backend.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;
using e2e::differingPixels;
using e2e::run;

class TestKeyboardEndToEnd : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QTemporaryDir m_shots;
    QProcess m_program;
    QString m_windowId;
    int m_shotCount = 0;

    void launch()
    {
        m_windowId = e2e::startProgram(m_program, QStringLiteral(VELLUMORA_EXECUTABLE), m_data.path());
        QVERIFY2(!m_windowId.isEmpty(), "the main window never appeared");
        run("xdotool", {"windowfocus", "--sync", m_windowId});
        // The page loads its script and lays it out.
        settledShot();
    }

    void stop()
    {
        m_program.kill();
        m_program.waitForFinished();
    }

    void key(const QString &name) { e2e::pressKey(m_windowId, name); }

    QImage shot()
    {
        return e2e::grabWindow(m_windowId, m_shots.filePath(QStringLiteral("shot-%1.png").arg(++m_shotCount)));
    }

    // A shot once the window has stopped changing (start-up, layout, transitions).
    QImage settledShot()
    {
        QImage previous = shot();
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(300);
            QImage next = shot();
            if (differingPixels(previous, next, QRect(QPoint(0, 0), next.size())) == 0)
                return next;
            previous = next;
        }
        return previous;
    }

    // The band's left end with its pointer: never covered by text, never moving.
    static QRect bandEdge() { return QRect(0, 270, 40, 100); }
    // The text column.
    static QRect textArea() { return QRect(100, 0, 1000, 800); }
    // The text column above the toolbar, whose reading time starts again with each run.
    static QRect textAboveToolbar() { return QRect(100, 0, 1000, 640); }

private slots:
    void initTestCase()
    {
        if (run("which", {"xdotool"}).isEmpty() || run("which", {"import"}).isEmpty())
            QFAIL("xdotool and ImageMagick's import are needed (scripts/setup.sh installs them)");
        StorageBackend seed(m_data.path(), nullptr);
        seed.set(QStringLiteral("vellumora:content"), JsonNode::string(ScrollProbe::generateScript(200 * 1024)).toJson());
        launch();
    }

    void spacePlaysAndPauses()
    {
        const QImage before = shot();
        QCOMPARE(before.size(), QSize(1200, 800));
        key("space");
        QTest::qWait(1000);
        const QImage first = shot();
        QTest::qWait(1000);
        const QImage second = shot();
        QVERIFY2(differingPixels(first, second, textArea()) > 500, "the text did not move while playing");
        QCOMPARE(differingPixels(first, second, bandEdge()), 0);

        key("space");
        QTest::qWait(400);
        const QImage paused = shot();
        QTest::qWait(800);
        QCOMPARE(differingPixels(paused, shot(), textArea()), 0);
    }

    void arrowDownStepsAndHMirrors()
    {
        const QImage before = shot();
        key("Down");
        QTest::qWait(400);
        const QImage stepped = shot();
        QVERIFY(differingPixels(before, stepped, textArea()) > 100);

        key("h");
        QTest::qWait(400);
        const QImage mirrored = shot();
        QVERIFY(differingPixels(stepped, mirrored, textArea()) > 100);
        QCOMPARE(differingPixels(stepped, mirrored, bandEdge()), 0);
        key("h");
        QTest::qWait(400);
        QCOMPARE(differingPixels(stepped, shot(), textArea()), 0);
    }

    void escapeWithNothingOpenChangesNothing()
    {
        const QImage before = settledShot();
        key("Escape");
        QTest::qWait(400);
        QCOMPARE(differingPixels(before, shot(), QRect(0, 0, 1200, 800)), 0);
    }

    void thePositionSurvivesARestart()
    {
        key("Next");
        key("Next");
        QTest::qWait(500);
        const QImage before = settledShot();
        stop();
        launch();
        QCOMPARE(differingPixels(before, settledShot(), textAboveToolbar()), 0);
    }

    // With a GPU, Qt Quick renders on a thread of its own, which paints the script's blocks
    // while the GUI thread builds and drops them. A fast scroll makes many come and go.
    void theThreadedRendererScrollsALongScript()
    {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("rhi"));
        environment.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("threaded"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(VELLUMORA_EXECUTABLE), {"--bench-scroll", "3", "--bench-speed", "3000"});
        QVERIFY(probe.waitForFinished(60000));
        const QByteArray output = probe.readAllStandardOutput();
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().right(2000).constData());
        QVERIFY(output.contains("frames "));
    }

    void cleanupTestCase()
    {
        stop();
    }
};

QTEST_MAIN(TestKeyboardEndToEnd)
#include "test_keyboard_e2e.moc"
