// Drives the built program in a real X window with xdotool, as a user at the keyboard would.
#include "diagnostics/scroll_probe.h"
#include "e2e/x11_driver.h"
#include "core/ordered_json.h"
#include "prompter/teleprompter_store.h"
#include "storage/storage_backend.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace vellumora::ui;
using e2e::run;
using e2e::viewState;

// The test slots run in the order they are declared and share one running program, so each starts
// from the scroll position the last one left and compares with values it reads at its own start.
// m_data outlives every launch, which lets a restarted program find what an earlier one stored.
class TestKeyboardEndToEnd : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QProcess m_program;
    QString m_windowId;

    void launch(const QStringList &arguments = {})
    {
        // The data folder is the same at each launch. startProgram gives back an empty id when the
        // program does not start or shows no window in time.
        m_windowId = e2e::startProgram(m_program, QStringLiteral(VELLUMORA_EXECUTABLE), m_data.path(), {}, arguments);
        QVERIFY2(!m_windowId.isEmpty(), "the main window never appeared");
        run("xdotool", {"windowfocus", "--sync", m_windowId});
        QTRY_VERIFY_WITH_TIMEOUT(laidOut(), 30000);
        // The band eases to its place once the page has its size: the tests start from there.
        QTRY_COMPARE(bandTop(), frame().value(QStringLiteral("bandTopClamped")).toDouble());
    }

    void stop()
    {
        // Killing gives the program no chance to save on the way out, so what the next launch
        // finds was written while it ran. The wait matters because m_program is used again, and a
        // QProcess cannot be started while its last process still runs.
        m_program.kill();
        m_program.waitForFinished();
    }

    void key(const QString &name) { e2e::pressKey(m_windowId, name); }

    // The page has its script, laid out in full.
    static bool laidOut()
    {
        // Without an answer the object is empty and the block count reads 0, so the page counts as
        // not laid out. A missing layoutPending reads as true for the same reason: only a clear
        // "not pending" ends the wait.
        const QJsonObject script = viewState(QStringLiteral("scriptView"));
        return script.value(QStringLiteral("blockCount")).toInt() > 0 && !script.value(QStringLiteral("layoutPending")).toBool(true);
    }
    // How far down the script the screen shows, in pixels; -1 when the program does not say.
    static double shownAt() { return viewState(QStringLiteral("teleprompterContainer")).value(QStringLiteral("contentY")).toDouble(-1); }
    static bool playing() { return viewState(QStringLiteral("floatingToolbar")).value(QStringLiteral("isPlaying")).toBool(); }
    static QJsonObject frame() { return viewState(QStringLiteral("teleprompterFrame")); }
    static double bandTop() { return viewState(QStringLiteral("highlightBand")).value(QStringLiteral("y")).toDouble(-1); }
    double storedPosition() const
    {
        // A backend of the test's own, opened anew at each call on the program's folder, reads
        // what has been stored rather than what the program holds in memory. A missing key, text
        // that does not parse and a value that is no number all give -1.
        const std::optional<QByteArray> json
            = StorageBackend(m_data.path(), nullptr).get(QString::fromLatin1(TeleprompterStore::kScrollPositionKey));
        const std::optional<JsonNode> node = json ? JsonNode::parse(*json) : std::nullopt;
        return node && node->isNumber() ? node->toNumber() : -1;
    }

private slots:
    void initTestCase()
    {
        // `which` prints a path for a tool it finds, so empty output means the tool is missing.
        if (run("which", {"xdotool"}).isEmpty() || run("which", {"import"}).isEmpty())
            QFAIL("xdotool and ImageMagick's import are needed (scripts/setup.sh installs them)");
        StorageBackend seed(m_data.path(), nullptr);
        // Stored before the launch, so the program finds the script as it starts. The value is
        // kept as JSON, hence the text goes in as a JSON string and not as bare markdown.
        seed.set(QString::fromLatin1(TeleprompterStore::kContentKey), JsonNode::string(ScrollProbe::generateScript(200 * 1024)).toJson());
        launch();
    }

    void spacePlaysAndPauses()
    {
        QCOMPARE(frame().value(QStringLiteral("width")).toDouble(), 1200.0);
        QCOMPARE(frame().value(QStringLiteral("height")).toDouble(), 800.0);
        const double band = bandTop();
        const double start = shownAt();
        // shownAt() gives -1 when the program does not answer. Unchecked, that would put the mark
        // below at -1 + 100 = 99, which says nothing about movement.
        QVERIFY(start >= 0);
        key("space");
        QTRY_VERIFY(playing());
        QTRY_VERIFY2_WITH_TIMEOUT(shownAt() > start + 100, "the text did not move while playing", 10000);
        // The band keeps its place on the screen while the text moves past it.
        QCOMPARE(bandTop(), band);
        e2e::keepShot(m_windowId, QStringLiteral("keyboard-playing"));

        key("space");
        QTRY_VERIFY(!playing());
        const double paused = shownAt();
        // Paused, the text stays where it is.
        QTest::qWait(800);
        QCOMPARE(shownAt(), paused);
    }

    void arrowDownStepsAndHMirrors()
    {
        const double band = bandTop();
        const double before = shownAt();
        key("Down");
        QTRY_VERIFY(shownAt() > before);
        // Read at the first poll that sees movement, and compared for equality further down. The
        // step therefore has to be complete by then: one eased over several frames would leave
        // this value midway.
        const double stepped = shownAt();

        key("h");
        QTRY_VERIFY(frame().value(QStringLiteral("mirrorH")).toBool());
        QCOMPARE(shownAt(), stepped);
        QCOMPARE(bandTop(), band);
        e2e::keepShot(m_windowId, QStringLiteral("keyboard-mirrored"));
        // The second press checks that mirroring can be undone, and leaves the view unmirrored for
        // the tests that follow.
        key("h");
        QTRY_VERIFY(!frame().value(QStringLiteral("mirrorH")).toBool());
        QCOMPARE(shownAt(), stepped);
    }

    void escapeWithNothingOpenChangesNothing()
    {
        // The whole objects are kept, not chosen properties, so a change in any plain property the
        // program reports for the frame or the toolbar fails the test.
        const QJsonObject frameBefore = frame();
        const QJsonObject toolbarBefore = viewState(QStringLiteral("floatingToolbar"));
        // Two empty answers would compare equal, so a program that does not reply must fail here.
        QVERIFY(!frameBefore.isEmpty() && !toolbarBefore.isEmpty());
        key("Escape");
        // Nothing changes, then or a little later.
        QTest::qWait(400);
        QCOMPARE(frame(), frameBefore);
        QCOMPARE(viewState(QStringLiteral("floatingToolbar")), toolbarBefore);
        QVERIFY(viewState(QStringLiteral("teleprompterPage")).value(QStringLiteral("visible")).toBool());
    }

    void thePositionSurvivesARestart()
    {
        const double start = shownAt();
        // The distance is measured in lines of the running program, one line less than the ten
        // expected: with a line height of 50 the text must move at least 450 pixels.
        const double lineHeight = frame().value(QStringLiteral("measuredLineHeight")).toDouble();
        QVERIFY(lineHeight > 0);
        key("Next");
        key("Next");
        // Ten lines down, and kept.
        QTRY_VERIFY(shownAt() >= start + 9 * lineHeight && qAbs(storedPosition() - shownAt()) < 1);
        const double before = shownAt();
        e2e::keepShot(m_windowId, QStringLiteral("keyboard-before-restart"));
        // Stopped only after the stored position came within a pixel of the one shown. The kill
        // allows no late write, so an earlier stop could lose the move.
        stop();
        launch();
        // Retried, because the position may be restored a little after the layout that launch()
        // waits for.
        QTRY_COMPARE(shownAt(), before);
        e2e::keepShot(m_windowId, QStringLiteral("keyboard-after-restart"));
    }

    // With a GPU, Qt Quick renders on a thread of its own, which paints the script's blocks
    // while the GUI thread builds and drops them. A fast scroll makes many come and go.
    void theThreadedRendererScrollsALongScript()
    {
        // A process apart from m_program, which keeps running beside it. It does not go through
        // startProgram, so it has no view-state socket: its exit status and output are all the
        // test judges it by.
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("rhi"));
        environment.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("threaded"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(VELLUMORA_EXECUTABLE), {"--bench-scroll", "3", "--bench-speed", "3000"});
        QVERIFY(probe.waitForFinished(60000));
        const QByteArray output = probe.readAllStandardOutput();
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().right(2000).constData());
        // An exit code of 0 alone would not show that the probe got as far as reporting its
        // frames.
        QVERIFY(output.contains("frames "));
    }

    // The title names the script opened; Ctrl+Q closes the window as its close button does,
    // from the editor too, and the program ends with status 0.
    void theTitleNamesTheScriptAndCtrlQQuits()
    {
        // The program of the earlier tests is still running, and launch() below starts the same
        // QProcess again.
        stop();
        QTemporaryDir scripts;
        QFile script(scripts.filePath(QStringLiteral("talk.md")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("# Talk\n\nGood evening, and thank you for coming.\n");
        // Closing writes out what QFile still buffers, so the program reads the whole script.
        script.close();
        launch({script.fileName()});
        QTRY_COMPARE_WITH_TIMEOUT(run("xdotool", {"getwindowname", m_windowId}), QStringLiteral("talk.md - Vellumora - Teleprompter"),
                                  10000);
        e2e::keepShot(m_windowId, QStringLiteral("keyboard-titled"));

        // The editor is opened first, so that the shortcut is tried where keys are also used for
        // typing.
        key("e");
        QTRY_VERIFY(viewState(QStringLiteral("editorPage")).value(QStringLiteral("visible")).toBool());
        key("ctrl+q");
        QVERIFY2(m_program.waitForFinished(10000), "Ctrl+Q did not end the program");
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);
    }

    // After a normal quit there is no process left and this does nothing; after a failed test it
    // ends the one still running.
    void cleanupTestCase() { stop(); }
};

QTEST_MAIN(TestKeyboardEndToEnd)
#include "test_keyboard_e2e.moc"
