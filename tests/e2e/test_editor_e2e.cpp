// A user writes a script in the editor, saves it through the platform's save dialog,
// opens it again through the open dialog and reads it on the teleprompter: the built
// program in a real X window, driven with xdotool.
#include "e2e/x11_driver.h"
#include "core/ordered_json.h"
#include "storage/storage_backend.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;
using e2e::differingPixels;
using e2e::run;

namespace {
// The editor toolbar's buttons in a 1200 px window: six 56 px circles, 16 px apart.
QPoint toolbarButton(int index)
{
    return {420 + 72 * index, 742};
}
enum Button { New = 0, Open = 1, Save = 2, Close = 5 };
// The local card of the open and save sheets, above their cloud storage section.
const QPoint kLocalCard(600, 431);
const QString kScript = QStringLiteral("# Written in the editor\n\nRead me on the teleprompter.");
} // namespace

class TestEditorEndToEnd : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QTemporaryDir m_files;
    QProcess m_program;
    QString m_windowId;

    void key(const QString &name) { e2e::pressKey(m_windowId, name); }
    void click(QPoint at)
    {
        run("xdotool", {"mousemove", "--window", m_windowId, QString::number(at.x()), QString::number(at.y()), "click", "1"});
        QTest::qWait(600);
    }
    QImage shot() { return e2e::grabWindow(m_windowId, m_files.filePath(QStringLiteral("shot.png"))); }
    // Types into the platform's file dialog once it is shown, and confirms.
    bool answerFileDialog(const QString &title, const QString &path, bool locationFirst)
    {
        const QString dialog = run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, 15000).section('\n', 0, 0);
        if (dialog.isEmpty())
            return false;
        run("xdotool", {"windowfocus", "--sync", dialog});
        QTest::qWait(500);
        run("xdotool", {"key", "--clearmodifiers", locationFirst ? "ctrl+l" : "ctrl+a"});
        run("xdotool", {"type", "--delay", "10", path});
        QTest::qWait(300);
        run("xdotool", {"key", "--clearmodifiers", "Return"});
        return true;
    }
    std::optional<QString> storedScript() const
    {
        const std::optional<QByteArray> json = StorageBackend(m_data.path(), nullptr).get(QStringLiteral("vellumora:content"));
        const std::optional<JsonNode> node = json ? JsonNode::parse(*json) : std::nullopt;
        return node && node->isString() ? std::optional<QString>(node->toString()) : std::nullopt;
    }

private slots:
    void initTestCase()
    {
        if (run("which", {"xdotool"}).isEmpty() || run("which", {"import"}).isEmpty())
            QFAIL("xdotool and ImageMagick's import are needed (scripts/setup.sh installs them)");
        m_windowId = e2e::startProgram(m_program, QStringLiteral(VELLUMORA_EXECUTABLE), m_data.path());
        QVERIFY2(!m_windowId.isEmpty(), "the main window never appeared");
        QTest::qWait(1500);
    }

    void writeSaveOpenAndRead()
    {
        const QImage teleprompter = shot();
        key("e");
        QTest::qWait(800);
        click({600, 300});
        key("ctrl+a");
        // Line by line: xdotool types no line breaks into a Qt window.
        const QStringList lines = kScript.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                key("Return");
            if (!lines.at(i).isEmpty())
                run("xdotool", {"type", "--delay", "5", lines.at(i)});
        }
        QTest::qWait(300);

        const QString path = m_files.filePath(QStringLiteral("talk.md"));
        click(toolbarButton(Save));
        click(kLocalCard);
        QVERIFY2(answerFileDialog(QStringLiteral("Save"), path, false), "no save dialog appeared");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 10000);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), kScript);
        QTRY_COMPARE_WITH_TIMEOUT(storedScript().value_or(QString()), kScript, 5000);

        // A new empty script, then the saved file again.
        click(toolbarButton(New));
        run("xdotool", {"type", "--delay", "5", "scratch"});
        click(toolbarButton(Open));
        click(kLocalCard);
        QVERIFY2(answerFileDialog(QStringLiteral("Open File"), path, true), "no open dialog appeared");
        QTest::qWait(1000);
        QCOMPARE(storedScript().value_or(QString()), kScript);

        click(toolbarButton(Close));
        QTest::qWait(1000);
        const QImage reading = shot();
        QVERIFY2(differingPixels(teleprompter, reading, QRect(100, 0, 1000, 700)) > 500, "the teleprompter did not show the new script");
    }

    void cleanupTestCase()
    {
        m_program.kill();
        m_program.waitForFinished();
    }
};

QTEST_MAIN(TestEditorEndToEnd)
#include "test_editor_e2e.moc"
