// A user signs in to Dropbox, opens a script from it in the editor, changes it, saves it
// under a new name in a folder, finds it in the file explorer, deletes it there, and reads
// the script on the teleprompter: the built program in a real X window against our backend
// and a fake Dropbox on loopback.
#include "e2e/cloud_rig.h"
#include "e2e/x11_driver.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QTest>

using namespace vellumora;
using e2e::run;
using e2e::viewState;

namespace {
// Places in an 800×600 window.
const QPoint kDropboxConnect(400, 367); // on the Cloud tab, nothing connected
// The toolbar's buttons stand 72 px apart, so Save is one step right of Open (292 + 72 = 364) and
// Close three steps further (364 + 3 * 72 = 580).
const QPoint kToolbarOpen(292, 542);
const QPoint kToolbarSave(364, 542);
const QPoint kToolbarClose(580, 542);
const QPoint kEditorText(400, 300);
const QPoint kSheetDropboxCard(400, 455); // under Google Drive's in the cloud section
const QPoint kSheetManageConnections(400, 534);
// Rows are 48 px high: the second is at 247 + 48 = 295. In the home folder the first row is
// Scripts and the second welcome.md.
const QPoint kSheetFirstRow(200, 247);
const QPoint kSheetSecondRow(200, 295);
const QPoint kSheetFileName(400, 472);
const QPoint kSheetSaveButton(400, 550);
// The Cloud tab scrolled down by one wheel step: the explorer's second row, its delete button.
const QPoint kCloudTabScrollOver(400, 276);
// Holds only after the wheel step; unscrolled, the same point lies on something else.
const QPoint kExplorerSecondRowDelete(677, 472);
const QPoint kDeleteConfirm(547, 354);

const QString kWelcome = QStringLiteral("# Welcome from Dropbox\n\nRead me on the teleprompter.");
// Starts with a space because it is typed straight after the last word, and has no line break, so
// one call can type it.
const QString kAddition = QStringLiteral(" Changed in the editor.");
// The test types only "talk-v2" as the name; the program is expected to add ".md" and the open
// folder.
const QString kSavedPath = QStringLiteral("/Scripts/talk-v2.md");
} // namespace

// The slots run in the order they are declared and share one rig: each goes on from the page,
// folder and stored script the one before it left, so none can be moved or run alone.
class TestCloudFilesEndToEnd : public QObject
{
    Q_OBJECT
    e2e::CloudRig m_rig;

    // Asks the fake Dropbox itself, so it proves what reached the provider, not what the window
    // claims.
    bool savedCopyExists() const { return m_rig.apis.dropbox.entry(kSavedPath).has_value(); }
    static bool shows(const char *page) { return viewState(QString::fromLatin1(page)).value(QStringLiteral("visible")).toBool(); }
    static bool opened(const char *popup) { return viewState(QString::fromLatin1(popup)).value(QStringLiteral("opened")).toBool(); }
    // The folder an explorer shows and its rows, once they have loaded ("Scripts: 2").
    static QString lists(const QString &explorer)
    {
        const QJsonObject rows = viewState(explorer + QStringLiteral("/cloudFileList"));
        // A list that is not visible counts as 0 rows, so a folder still loading reads "Scripts:
        // 0" and callers poll for the full text.
        const int count = rows.value(QStringLiteral("visible")).toBool() ? rows.value(QStringLiteral("count")).toInt() : 0;
        return e2e::viewText(explorer + QStringLiteral("/cloudFolderChip")) + QStringLiteral(": ") + QString::number(count);
    }
    // The teleprompter shows a script, laid out in full.
    static QString teleprompterShows()
    {
        const QJsonObject script = viewState(QStringLiteral("teleprompterPage/scriptView"));
        // A missing layoutPending counts as pending, so an absent view gives an empty string just
        // as an unfinished layout does.
        return script.value(QStringLiteral("layoutPending")).toBool(true) ? QString() : script.value(QStringLiteral("html")).toString();
    }

private slots:
    void initTestCase()
    {
        const QString problem = m_rig.prepare();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // These entries fix the counts awaited later: two in the home folder (Scripts and
        // welcome.md) and one in Scripts.
        m_rig.apis.dropbox.addFolder(QStringLiteral("/Scripts"));
        m_rig.apis.dropbox.addFile(QStringLiteral("/welcome.md"), kWelcome.toUtf8());
        m_rig.apis.dropbox.addFile(QStringLiteral("/Scripts/keynote.md"), "# Keynote");
    }

    void signIn()
    {
        QVERIFY2(m_rig.launch(QStringLiteral("/#/options/cloud")), "the main window never appeared");
        // The click below goes to a fixed point, so the card must first be there and offer to
        // connect.
        QTRY_COMPARE_WITH_TIMEOUT(e2e::viewText(QStringLiteral("providerCard_dropbox/providerMainButton")), QStringLiteral("Connect"),
                                  10000);
        m_rig.click(kDropboxConnect);
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.activeProvider().value_or(QString()), QStringLiteral("dropbox"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_rig.storedToken().isEmpty(), 10000);
        m_rig.key("Escape");
        // Waiting for some text first gives the next check its meaning: an empty string would also
        // lack the welcome text.
        QTRY_VERIFY(!teleprompterShows().isEmpty());
        QVERIFY(!teleprompterShows().contains(QLatin1String("Welcome from Dropbox")));
        m_rig.shot(QStringLiteral("cloud-files-teleprompter-before"));
    }

    void aCloudScriptOpensInTheEditor()
    {
        m_rig.key("e");
        QTRY_VERIFY(shows("editorPage"));
        m_rig.click(kToolbarOpen);
        QTRY_VERIFY(opened("editorOpenSheet"));
        m_rig.shot(QStringLiteral("cloud-files-open-sheet"));
        m_rig.click(kSheetDropboxCard);
        // Both rows must be listed before a row is clicked by its position.
        QTRY_COMPARE(lists(QStringLiteral("editorOpenSheet")), QStringLiteral("Home: 2"));
        m_rig.shot(QStringLiteral("cloud-files-open-explorer"));
        m_rig.click(kSheetSecondRow); // welcome.md, after the folder
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.storedScript().value_or(QString()), kWelcome, 10000);
        QTRY_COMPARE(e2e::viewText(QStringLiteral("editorTextArea")), kWelcome);
    }

    void theChangedScriptIsSavedInAFolderUnderANewName()
    {
        m_rig.click(kEditorText);
        // The click before only gives the text area focus and may leave the cursor mid-text; the
        // addition has to follow the last word.
        m_rig.key("ctrl+End");
        m_rig.type(kAddition);
        m_rig.click(kToolbarSave);
        QTRY_VERIFY(opened("editorSaveSheet"));
        m_rig.click(kSheetDropboxCard);
        QTRY_COMPARE(lists(QStringLiteral("editorSaveSheet")), QStringLiteral("Home: 2"));
        m_rig.click(kSheetFirstRow); // into Scripts
        QTRY_COMPARE(lists(QStringLiteral("editorSaveSheet")), QStringLiteral("Scripts: 1"));
        m_rig.click(kSheetFileName);
        // Selects whatever name the field already holds, so that typing replaces it.
        m_rig.key("ctrl+a");
        m_rig.type(QStringLiteral("talk-v2"));
        m_rig.shot(QStringLiteral("cloud-files-save-explorer"));
        m_rig.click(kSheetSaveButton);
        QTRY_VERIFY_WITH_TIMEOUT(savedCopyExists(), 10000);
        // The entry can be dereferenced because the wait above ends the slot if the file never
        // appears.
        QCOMPARE(QString::fromUtf8(m_rig.apis.dropbox.entry(kSavedPath)->content), kWelcome + kAddition);
        // The file the script was opened from must stay as it was: the save made a new file.
        QCOMPARE(QString::fromUtf8(m_rig.apis.dropbox.entry(QStringLiteral("/welcome.md"))->content), kWelcome);
        QTRY_COMPARE_WITH_TIMEOUT(m_rig.storedScript().value_or(QString()), kWelcome + kAddition, 5000);
    }

    // "Manage connections" opens the Cloud tab, whose explorer shows the folder saved to.
    void theSavedScriptIsDeletedFromTheExplorerAfterConfirming()
    {
        m_rig.click(kToolbarOpen);
        m_rig.click(kSheetManageConnections);
        QTRY_VERIFY(opened("editorPage/settingsDialog"));
        // Two rows now, keynote.md and the saved talk-v2.md, which is the second.
        QTRY_COMPARE(lists(QStringLiteral("cloudFilesExplorer")), QStringLiteral("Scripts: 2"));
        // Button 5 is one wheel step down in X11, sent where the pointer has just been put.
        run("xdotool", {"mousemove", "--window", m_rig.windowId(), QString::number(kCloudTabScrollOver.x()),
                        QString::number(kCloudTabScrollOver.y()), "click", "5"});
        // Gives the scrolling time to settle, since the next click relies on the row's final
        // position.
        QTest::qWait(800);
        m_rig.shot(QStringLiteral("cloud-files-explorer"));
        m_rig.click(kExplorerSecondRowDelete);
        QTRY_VERIFY(opened("cloudFilesExplorer/cloudDeleteDialog"));
        m_rig.shot(QStringLiteral("cloud-files-delete-dialog"));
        QVERIFY2(savedCopyExists(), "the file went before the deletion was confirmed");
        m_rig.click(kDeleteConfirm);
        QTRY_VERIFY_WITH_TIMEOUT(!savedCopyExists(), 10000);
        // Shows that the second row's file was deleted and not its neighbour.
        QVERIFY(m_rig.apis.dropbox.entry(QStringLiteral("/Scripts/keynote.md")).has_value());
        QTRY_COMPARE(lists(QStringLiteral("cloudFilesExplorer")), QStringLiteral("Scripts: 1"));
        m_rig.shot(QStringLiteral("cloud-files-deleted"));
    }

    void theScriptIsReadOnTheTeleprompter()
    {
        m_rig.key("Escape");
        m_rig.click(kToolbarClose);
        QTRY_VERIFY2(teleprompterShows().contains(QLatin1String("Changed in the editor.")),
                     "the teleprompter did not show the script from the cloud");
        QVERIFY(teleprompterShows().contains(QLatin1String("Welcome from Dropbox")));
        m_rig.shot(QStringLiteral("cloud-files-teleprompter-after"));
        // Deleting the copy on Dropbox leaves the script the program keeps untouched.
        QCOMPARE(m_rig.storedScript().value_or(QString()), kWelcome + kAddition);
    }

    void cleanupTestCase()
    {
        // Must come before the log is read, as the output is complete only then.
        m_rig.finish();
        for (const QString &secret : m_rig.provider().issuedSecrets())
            QVERIFY2(!m_rig.log().contains(secret.toUtf8()), "the program printed a token or code");
    }
};

QTEST_MAIN(TestCloudFilesEndToEnd)
#include "test_cloud_files_e2e.moc"
