// A user writes a script in the editor, saves it through the platform's save dialog,
// opens it again through the open dialog and reads it on the teleprompter: the built
// program in a real X window, driven with xdotool.
#include "e2e/x11_close.h"
#include "e2e/x11_driver.h"
#include "core/ordered_json.h"
#include "storage/storage_backend.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;
using e2e::run;
using e2e::viewState;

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
const QString kKilledLine = QStringLiteral("\nA line the kill must not take.");
} // namespace

class TestEditorEndToEnd : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QTemporaryDir m_files;
    QProcess m_program;
    QString m_windowId;

    void key(const QString &name) { e2e::pressKey(m_windowId, name); }
    // Every click is followed by a wait for what it does.
    void click(QPoint at)
    {
        run("xdotool", {"mousemove", "--window", m_windowId, QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }
    static bool opened(const char *sheet) { return viewState(QString::fromLatin1(sheet)).value(QStringLiteral("opened")).toBool(); }
    static bool shows(const char *page) { return viewState(QString::fromLatin1(page)).value(QStringLiteral("visible")).toBool(); }
    // The teleprompter shows a script, laid out in full.
    static QString teleprompterShows()
    {
        const QJsonObject script = viewState(QStringLiteral("teleprompterPage/scriptView"));
        return script.value(QStringLiteral("layoutPending")).toBool(true) ? QString() : script.value(QStringLiteral("html")).toString();
    }
    // Types into the platform's file dialog once it is shown, and confirms.
    bool answerFileDialog(const QString &title, const QString &path, bool locationFirst)
    {
        const QString dialog
            = run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, 15000).section('\n', 0, 0);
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
    QString storedDraft() const
    {
        const std::optional<QByteArray> json = StorageBackend(m_data.path(), nullptr).get(QStringLiteral("vellumora:editorDraft"));
        return json ? QJsonDocument::fromJson(*json).object().value(QStringLiteral("text")).toString() : QString();
    }
    // A question's answer, by keyboard: the question opens on its last answer, and
    // Shift+Tab walks back through the others.
    void answer(const char *button)
    {
        for (int step = 0; step < 3 && !viewState(QString::fromLatin1(button)).value(QStringLiteral("activeFocus")).toBool(); ++step) {
            QTest::qWait(100);
            key("shift+Tab");
        }
        QTRY_VERIFY(viewState(QString::fromLatin1(button)).value(QStringLiteral("activeFocus")).toBool());
        key("space");
    }
    void typeLines(const QString &text)
    {
        // Line by line: xdotool types no line breaks into a Qt window.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                key("Return");
            if (!lines.at(i).isEmpty())
                run("xdotool", {"type", "--delay", "5", lines.at(i)});
        }
    }

private slots:
    void initTestCase()
    {
        if (run("which", {"xdotool"}).isEmpty() || run("which", {"import"}).isEmpty())
            QFAIL("xdotool and ImageMagick's import are needed (scripts/setup.sh installs them)");
        m_windowId = e2e::startProgram(m_program, QStringLiteral(VELLUMORA_EXECUTABLE), m_data.path());
        QVERIFY2(!m_windowId.isEmpty(), "the main window never appeared");
        QTRY_VERIFY_WITH_TIMEOUT(!teleprompterShows().isEmpty(), 20000);
    }

    void writeSaveOpenAndRead()
    {
        QVERIFY(!teleprompterShows().contains(QLatin1String("Read me on the teleprompter.")));
        key("e");
        QTRY_VERIFY(shows("editorPage"));
        click({600, 300});
        QTRY_VERIFY(viewState(QStringLiteral("editorTextArea")).value(QStringLiteral("activeFocus")).toBool());
        key("ctrl+a");
        typeLines(kScript);
        QTRY_COMPARE(e2e::viewText(QStringLiteral("editorTextArea")), kScript);

        const QString path = m_files.filePath(QStringLiteral("talk.md"));
        click(toolbarButton(Save));
        QTRY_VERIFY(opened("editorSaveSheet"));
        click(kLocalCard);
        QVERIFY2(answerFileDialog(QStringLiteral("Save"), path, false), "no save dialog appeared");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 10000);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), kScript);
        QTRY_COMPARE_WITH_TIMEOUT(storedScript().value_or(QString()), kScript, 5000);

        // A new empty script, then the saved file again.
        click(toolbarButton(New));
        QTRY_COMPARE(viewState(QStringLiteral("editorTextArea")).value(QStringLiteral("text")), QJsonValue(QString()));
        run("xdotool", {"type", "--delay", "5", "scratch"});
        QTRY_COMPARE(e2e::viewText(QStringLiteral("editorTextArea")), QStringLiteral("scratch"));
        // The scratch text was never saved: Open asks first, and Discard goes on.
        click(toolbarButton(Open));
        QTRY_VERIFY(opened("unsavedChangesDialog"));
        QVERIFY(!opened("editorOpenSheet"));
        answer("unsavedDiscard");
        QTRY_VERIFY(opened("editorOpenSheet"));
        click(kLocalCard);
        QVERIFY2(answerFileDialog(QStringLiteral("Open File"), path, true), "no open dialog appeared");
        QTRY_COMPARE_WITH_TIMEOUT(storedScript().value_or(QString()), kScript, 10000);
        QTRY_COMPARE(e2e::viewText(QStringLiteral("editorTextArea")), kScript);

        click(toolbarButton(Close));
        QTRY_VERIFY(shows("teleprompterPage"));
        QTRY_VERIFY2(teleprompterShows().contains(QLatin1String("Read me on the teleprompter.")),
                     "the teleprompter did not show the new script");
        QVERIFY(teleprompterShows().contains(QLatin1String("Written in the editor")));
        e2e::keepShot(m_windowId, QStringLiteral("editor-script-on-teleprompter"));
    }

    // Typed, never saved, and the program killed: the next run's editor offers the text back.
    void aKilledRunsTextIsOfferedBack()
    {
        key("e");
        QTRY_VERIFY(shows("editorPage"));
        click({600, 300});
        QTRY_VERIFY(viewState(QStringLiteral("editorTextArea")).value(QStringLiteral("activeFocus")).toBool());
        key("ctrl+End");
        const QString typed = kKilledLine;
        typeLines(typed);
        QTRY_COMPARE(e2e::viewText(QStringLiteral("editorTextArea")), kScript + typed);
        QTRY_COMPARE_WITH_TIMEOUT(storedDraft(), kScript + typed, 10000);

        m_program.kill();
        QVERIFY(m_program.waitForFinished());
        QCOMPARE(m_program.exitStatus(), QProcess::CrashExit);
        m_windowId = e2e::startProgram(m_program, QStringLiteral(VELLUMORA_EXECUTABLE), m_data.path());
        QVERIFY2(!m_windowId.isEmpty(), "the main window never came back");
        QTRY_VERIFY_WITH_TIMEOUT(!teleprompterShows().isEmpty(), 20000);
        key("e");
        QTRY_VERIFY(shows("editorPage"));
        QTRY_VERIFY(opened("draftRestoreDialog"));
        QCOMPARE(e2e::viewText(QStringLiteral("editorTextArea")), kScript);
        e2e::keepShot(m_windowId, QStringLiteral("editor-draft-after-kill"));
        answer("draftRestore");
        QTRY_COMPARE(e2e::viewText(QStringLiteral("editorTextArea")), kScript + typed);
        QVERIFY(viewState(QStringLiteral("editorUnsavedMark")).value(QStringLiteral("visible")).toBool());
    }

    // Closing the window with that text unsaved asks; Cancel keeps the program, Save writes
    // the file the text came from and then ends it.
    void closingTheWindowAsksAboutUnsavedText()
    {
        QVERIFY(viewState(QStringLiteral("editorUnsavedMark")).value(QStringLiteral("visible")).toBool());
        QVERIFY(e2e::askWindowToClose(m_windowId));
        QTRY_VERIFY(opened("unsavedChangesDialog"));
        e2e::keepShot(m_windowId, QStringLiteral("editor-unsaved-on-quit"));
        answer("unsavedCancel");
        QTRY_VERIFY(!opened("unsavedChangesDialog"));
        QCOMPARE(m_program.state(), QProcess::Running);

        QVERIFY(e2e::askWindowToClose(m_windowId));
        QTRY_VERIFY(opened("unsavedChangesDialog"));
        answer("unsavedSave");
        QVERIFY(m_program.waitForFinished(10000));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);
        QFile saved(m_files.filePath(QStringLiteral("talk.md")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), kScript + kKilledLine);
        QCOMPARE(storedDraft(), QString());
    }

    void cleanupTestCase()
    {
        m_program.kill();
        m_program.waitForFinished();
    }
};

QTEST_MAIN(TestEditorEndToEnd)
#include "test_editor_e2e.moc"
