/*
 * Drives the cloud file explorer, the editor's open and save sheets and the Cloud tab of the
 * settings with mouse and keys, over two fake cloud services whose folders are planted in memory.
 * The checks look at both ends: what the items in the window show, and which calls reached the
 * service. One window and one pair of services last for the whole run, so the active provider, the
 * folder shown, the page and the planted entries carry over from test to test. Tests therefore
 * activate the provider they need, which brings the listing back to the top, and init() clears
 * failures, held answers and messages. Answers arrive through the event loop, so a step that
 * changes something is followed by a wait before the next look.
 */
#include "core/router.h"
#include "core/notification.h"
#include "cloud/cloud_store.h"
#include "files/file_store.h"
#include "prompter/teleprompter_store.h"
#include "ui/fake_cloud_service.h"
#include "views/ui_harness.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>

// Statically linked QML plugins have to be named in the program, or the linker may drop them.
// placeExplorer() imports Vellumora by name and needs its types registered.
Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora::ui;

namespace {
// Noon UTC keeps the local date on 9 March in time zones from twelve hours behind to just under
// twelve hours ahead, so the rows can be compared with 3/9/2024.
const QDateTime kModified(QDate(2024, 3, 9), QTime(12, 0), Qt::UTC);

// The name is what follows the last slash and keeps its case, while identifier and path are
// lowered. For /notes/ideas.md the last slash is at index 6, so the name starts at 7: ideas.md.
// Without a slash lastIndexOf gives -1, and the whole string is the name.
CloudFile dropboxEntry(const QString &path, bool isFolder = false, qint64 size = 0)
{
    return {path.toLower(), path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), path.toLower(), size, kModified, isFolder, {}};
}

// The identifier also stands where Dropbox has a path, so opening a Drive folder lists by
// identifier and never by name. The size is 0 for files too.
CloudFile driveEntry(const QString &id, const QString &name, bool isFolder = false)
{
    return {id, name, id, 0, kModified, isFolder, {}};
}

// Three files and two folders in Dropbox's own order, and a Drive with one folder.
void plantFolders(FakeCloudService &dropbox, FakeCloudService &drive)
{
    // Each key is the path a listing is asked for, and the empty string is the top. /archive has
    // no listing of its own: theEmptyAndLoadingStates opens it to see the empty state. Files and
    // folders are mixed on purpose of the order check in theRowsShowWhatEachEntryIs.
    dropbox.folders = {
        {QString(),
         {dropboxEntry(QStringLiteral("/talk.md"), false, 2048), dropboxEntry(QStringLiteral("/notes"), true),
          dropboxEntry(QStringLiteral("/manual.pdf"), false, 1234567), dropboxEntry(QStringLiteral("/archive"), true),
          dropboxEntry(QStringLiteral("/empty.txt"), false, 0)}},
        {QStringLiteral("/notes"),
         {dropboxEntry(QStringLiteral("/notes/2024"), true), dropboxEntry(QStringLiteral("/notes/ideas.md"), false, 10)}},
        {QStringLiteral("/notes/2024"), {dropboxEntry(QStringLiteral("/notes/2024/plan.txt"), false, 512)}},
    };
    // Only these two files have text to download, so tests that read a file's content use one of
    // them.
    dropbox.contents = {{QStringLiteral("/talk.md"), QStringLiteral("# Talk from the cloud\n\nHello.")},
                        {QStringLiteral("/notes/ideas.md"), QStringLiteral("# Ideas")}};
    // Drive's top is called root, not the empty string, and the folder named Scripts is found
    // under fold3r.
    drive.folders = {
        {QStringLiteral("root"),
         {driveEntry(QStringLiteral("fold3r"), QStringLiteral("Scripts"), true),
          driveEntry(QStringLiteral("f1le"), QStringLiteral("a.md"))}},
        {QStringLiteral("fold3r"), {driveEntry(QStringLiteral("f2le"), QStringLiteral("b.md"))}},
    };
}
} // namespace

// The private helpers find items by object name, click as a user would and wait for the store. The
// slots put them together: activate a provider, place an explorer or open a sheet or dialog, act,
// then compare the window with the store and with the calls the fake recorded.
class TestCloudExplorerViews : public QObject
{
    Q_OBJECT
    FakeCloudService m_dropbox{QStringLiteral("dropbox"), QStringLiteral("Dropbox"), QStringLiteral("dropbox")};
    FakeCloudService m_drive{QStringLiteral("googledrive"), QStringLiteral("Google Drive"), QStringLiteral("google-drive")};
    // Declared after the two fakes it is given pointers to, so it is destroyed before them.
    UiHarness m_ui;
    // Turns null by itself when the item is deleted elsewhere, so cleanup() cannot delete it
    // twice.
    QPointer<QQuickItem> m_placed;

    CloudStore *cloud() const { return m_ui.root->cloudStore(); }
    QQuickItem *item(const char *name) const { return m_ui.item(name); }
    // Searched from the window's root, so it finds rows in a placed explorer, a sheet or the
    // settings alike. It gives null when no such row exists, which is how tests check that an
    // entry has gone. Look it up again after each listing instead of keeping the pointer, since
    // the list may have built new rows.
    QQuickItem *row(const QString &name) const
    {
        return UiHarness::findItem(m_ui.window->contentItem(), QStringLiteral("cloudFileRow_") + name);
    }
    QQuickItem *explorer() const { return item("cloudFileExplorer"); }
    // Needs an explorer in the window: neither the item nor its property is checked for null.
    QObject *explorerState() const { return explorer()->property("explorerState").value<QObject *>(); }
    // Empty when no message is up, so a comparison simply fails instead of reading through null.
    QString shown() const { return m_ui.root->notification()->current() ? m_ui.root->notification()->current()->message : QString(); }
    QString chipText(const char *chip) const
    {
        return UiHarness::findItem(item(chip), QStringLiteral("chipText"))->property("text").toString();
    }
    // An item's isVisible() also takes its parents into account. A missing item counts as not
    // showing, so a negative check passes for a hidden item and for one that was never created.
    bool showing(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    // As a user would, scrolled to first: the Cloud tab may hold more than the window shows.
    void click(QQuickItem *target)
    {
        // QVERIFY returns from this helper alone: the test is marked as failed, but the caller
        // goes on with its next line.
        QVERIFY(target);
        // Scrolling moves the target, so its place in the scene is worked out only afterwards.
        UiHarness::scrollIntoView(target);
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    void clickIn(QQuickItem *parent, const char *name)
    {
        QVERIFY(parent);
        click(UiHarness::findItem(parent, QString::fromLatin1(name)));
    }

    // The provider becomes active and connected, its listing back at the top.
    void activate(const QString &id)
    {
        (id == QLatin1String("dropbox") ? m_dropbox : m_drive).connected = true;
        bool done = false;
        // A provider that is already active is disconnected first, so that activating it is a real
        // change and the folder an earlier test walked into is left behind.
        if (cloud()->activeProviderId() == id) {
            cloud()->disconnect(false, [&done](const Outcome<void> &) { done = true; });
            QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
            // The same flag serves both waits. Left true, it would end the second wait before the
            // activation had answered.
            done = false;
        }
        cloud()->setActiveProvider(id, [&done](const Outcome<void> &) { done = true; });
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
        QCOMPARE(cloud()->activeProviderId(), id);
        // This holds for Google Drive too: after activation its path is empty, not root, so tests
        // that want its planted top load root themselves.
        QVERIFY(cloud()->currentPath().isEmpty());
    }

    QQuickItem *editorPage() const { return item("editorPage"); }
    // Null while the page has no such part. The settings dialog comes and goes, so tests read it
    // again at each step.
    QObject *editorPart(const char *name) const { return editorPage()->property(name).value<QObject *>(); }
    QObject *editorState() const { return editorPart("pageState"); }

    void openEditor()
    {
        if (!editorPage())
            m_ui.root->router()->navigate(QStringLiteral("/edit"));
        // First for the page to be created, then for it to be shown: a click on a page not yet
        // visible would miss.
        QTRY_VERIFY(editorPage());
        QTRY_VERIFY(editorPage()->isVisible());
    }

    // Opens the editor's sheet from its toolbar button.
    QObject *openSheet(const char *button, const char *sheet)
    {
        openEditor();
        click(item(button));
        QObject *opened = editorPart(sheet);
        // QVERIFY cannot stand in a function that returns a value, so a sheet that does not open
        // is reported as null, and the caller has to check it.
        if (!QTest::qWaitFor([opened] { return opened->property("opened").toBool(); }))
            return nullptr;
        // Gives the sheet time to come to rest, since a click is aimed at the place an item has at
        // that moment.
        QTest::qWait(300);
        return opened;
    }

    // Waits for visible and not for opened: a popup stops counting as opened when it begins to
    // close, but stays visible until it has finished.
    void closeSheet(QObject *sheet)
    {
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // An explorer of its own over the page, in full mode unless asked.
    QQuickItem *placeExplorer(bool compact = false)
    {
        // The item leaves a margin of 20 on each side of the 800 by 600 window: 20 + 760 = 780 and
        // 20 + 560 = 580. cleanup() deletes it after the test.
        m_placed = m_ui.place(
            QByteArrayLiteral("import QtQuick\nimport Vellumora\nCloudFileExplorer { x: 20; y: 20; width: 760; height: 560; compactMode: ")
            + (compact ? "true" : "false") + " }");
        return m_placed;
    }

    // Call it after the step that starts a load, as it passes at once when none is running. The
    // short wait after that lets the list build its rows, which row() looks for.
    void waitForListing()
    {
        QTRY_VERIFY(!cloud()->isLoadingFiles());
        QTest::qWait(50);
    }

private slots:
    void initTestCase()
    {
        // The folders are planted and the services handed over before the UI opens, because the UI
        // is built with them.
        plantFolders(m_dropbox, m_drive);
        m_ui.cloudServices = {&m_dropbox, &m_drive};
        QVERIFY(m_ui.open(800, 600));
        // Start-up puts a script into the store. Waiting for it here keeps it from arriving in the
        // middle of a test that compares the script.
        QTRY_VERIFY(!m_ui.root->teleprompterStore()->contentRaw().isEmpty());
    }

    // Runs before each test and each data row, and so also clears up after one that stopped half
    // way. Folders and contents are not planted again: a test that adds an entry has to take it
    // out, and one that deletes an entry takes it from the tests that follow.
    void init()
    {
        m_dropbox.listFailure.reset();
        m_dropbox.deleteFailure.reset();
        m_dropbox.downloadFailure.reset();
        m_dropbox.holdAnswers = false;
        m_drive.holdAnswers = false;
        m_ui.root->notification()->clearAll();
        // The error lives in the store and not in the explorer, so it would show up in the next
        // explorer placed.
        cloud()->setError(QString());
    }

    // Deleting null does nothing, so tests that placed no explorer need no case of their own.
    void cleanup() { delete m_placed; }

    // The three lists run in step: after steps[i] has been clicked, the folder chip reads chips[i]
    // and the service was asked for listed[i]. They must have the same length.
    void theFoldersAreWalkedAndWalkedBack_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QStringList>("steps"); // a row's name to click, or "back"
        QTest::addColumn<QStringList>("chips"); // after each step
        QTest::addColumn<QStringList>("listed"); // the path each step listed

        // Dropbox's way back drops the last part of the path: /notes/2024 gives /notes, and /notes
        // gives the empty string, which the chip calls Home.
        QTest::newRow("Dropbox, one level at a time")
            << "dropbox" << QStringList{"notes", "2024", "back", "back"} << QStringList{"notes", "2024", "notes", "Home"}
            << QStringList{"/notes", "/notes/2024", "/notes", ""};
        // Drive's folders are known by identifier only: back is always its top, still shown there.
        QTest::newRow("Google Drive, back to the top") << "googledrive" << QStringList{"Scripts", "back", "back"}
                                                       << QStringList{"Scripts", "Home", "Home"} << QStringList{"fold3r", "root", "root"};
    }

    void theFoldersAreWalkedAndWalkedBack()
    {
        QFETCH(QString, provider);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, listed);
        FakeCloudService &service = provider == QLatin1String("dropbox") ? m_dropbox : m_drive;
        activate(provider);
        // Activation leaves the path empty, but Drive's planted top is under root. Loading it
        // first makes root the current path, which the explorer then lists again when it is
        // placed.
        if (provider == QLatin1String("googledrive")) {
            bool done = false;
            cloud()->loadFiles(QStringLiteral("root"), std::nullopt, [&done](const Outcome<void> &) { done = true; });
            QTRY_VERIFY(done);
        }
        // Cleared after activation and loading, so that the comparison below sees the explorer's
        // own calls and nothing else.
        service.calls.clear();
        QVERIFY(placeExplorer());
        waitForListing();
        // Opened at the top it lists once again, and only then offers a way back.
        QCOMPARE(service.calls, QStringList{QStringLiteral("list ") + cloud()->currentPath()});
        QCOMPARE(chipText("cloudFolderChip"), QStringLiteral("Home"));
        // The way back hangs on the path being non-empty, not on being below the top. Dropbox's
        // top is the empty string and shows no button; Drive's is root and shows one.
        QCOMPARE(showing("cloudBack"), provider == QLatin1String("googledrive"));
        QCOMPARE(chipText("cloudProviderChip"),
                 provider == QLatin1String("dropbox") ? QStringLiteral("Dropbox") : QStringLiteral("Google Drive"));
        for (int step = 0; step < steps.size(); ++step) {
            service.calls.clear();
            // The row is looked up at the moment of the click, since the step before has put
            // another folder into the list.
            click(steps[step] == QLatin1String("back") ? item("cloudBack") : row(steps[step]));
            waitForListing();
            // The whole list is compared, so a second listing for one click would fail as well.
            QCOMPARE(service.calls, QStringList{QStringLiteral("list ") + listed[step]});
            QCOMPARE(chipText("cloudFolderChip"), chips[step]);
            QCOMPARE(showing("cloudBack"), !listed[step].isEmpty());
        }
        keepPicture(m_ui.window, QStringLiteral("explorer-full-") + provider);
    }

    // In the store's order; files with their size and date, text files openable in full mode.
    void theRowsShowWhatEachEntryIs()
    {
        activate(QStringLiteral("dropbox"));
        QVERIFY(placeExplorer());
        waitForListing();
        QQuickItem *list = item("cloudFileList");
        QVERIFY(list->isVisible());
        // The five planted entries of the top. Tests that add to this folder have to leave it at
        // five.
        QCOMPARE(list->property("count").toInt(), 5);
        const auto details = [this](const QString &name) { return UiHarness::findItem(row(name), QStringLiteral("cloudFileDetails")); };
        const auto visibleIn = [this](const QString &name, const char *button) {
            return UiHarness::findItem(row(name), QString::fromLatin1(button))->isVisible();
        };
        // Sizes are counted in steps of 1024 with at most two decimals: 2048 / 1024 is 2 KB, and
        // 1234567 / 1048576 is about 1.177, shown as 1.18 MB. Zero is a size of its own, shown as
        // 0 B and not left out.
        QCOMPARE(details(QStringLiteral("talk.md"))->property("text").toString(), QStringLiteral("2 KB • 3/9/2024"));
        QCOMPARE(details(QStringLiteral("manual.pdf"))->property("text").toString(), QStringLiteral("1.18 MB • 3/9/2024"));
        QCOMPARE(details(QStringLiteral("empty.txt"))->property("text").toString(), QStringLiteral("0 B • 3/9/2024"));
        QVERIFY(!details(QStringLiteral("notes"))->isVisible());
        // The service's order is kept, with folders not moved to the front: talk.md stands before
        // notes, and manual.pdf before archive.
        QVERIFY(row(QStringLiteral("talk.md"))->y() < row(QStringLiteral("notes"))->y());
        QVERIFY(row(QStringLiteral("manual.pdf"))->y() < row(QStringLiteral("archive"))->y());

        // Three rules in five checks: opening is for text files, downloading for files of either
        // kind but not folders, and deleting for folders as well.
        QVERIFY(visibleIn(QStringLiteral("talk.md"), "cloudFileOpen"));
        QVERIFY(!visibleIn(QStringLiteral("manual.pdf"), "cloudFileOpen"));
        QVERIFY(visibleIn(QStringLiteral("manual.pdf"), "cloudFileDownload"));
        QVERIFY(!visibleIn(QStringLiteral("notes"), "cloudFileDownload"));
        QVERIFY(visibleIn(QStringLiteral("notes"), "cloudFileDelete"));
        QVERIFY(showing("cloudExplorerTitle"));

        // The open button tells, and is no click on the row.
        QSignalSpy opened(explorer(), SIGNAL(fileOpened(QVariant)));
        // The signals are declared in QML, so there is no C++ member to point to, and the spy
        // needs the text form with QVariant as the argument type.
        QSignalSpy selected(explorer(), SIGNAL(fileSelected(QVariant)));
        clickIn(row(QStringLiteral("talk.md")), "cloudFileOpen");
        QCOMPARE(opened.count(), 1);
        // The first emission's first argument is the entry itself, which arrives as a map.
        QCOMPARE(opened.first().first().toMap().value(QStringLiteral("path")).toString(), QStringLiteral("/talk.md"));
        // The button lies inside the row, so its click could also have reached the row and
        // selected the file.
        QCOMPARE(selected.count(), 0);
        keepPicture(m_ui.window, QStringLiteral("explorer-full-rows"));
    }

    void aClickOnAFileSelectsIt()
    {
        activate(QStringLiteral("dropbox"));
        QVERIFY(placeExplorer(true));
        waitForListing();
        // Compact mode leaves out the title and the delete button, which full mode shows.
        QVERIFY(!showing("cloudExplorerTitle"));
        QVERIFY(!UiHarness::findItem(row(QStringLiteral("talk.md")), QStringLiteral("cloudFileDelete"))->isVisible());
        QSignalSpy selected(explorer(), SIGNAL(fileSelected(QVariant)));
        // Not a text file: it has no selectable look, yet a click still selects it.
        QVERIFY(!row(QStringLiteral("manual.pdf"))->property("selectable").toBool());
        QVERIFY(row(QStringLiteral("talk.md"))->property("selectable").toBool());
        click(row(QStringLiteral("manual.pdf")));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.last().first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("manual.pdf"));
        click(row(QStringLiteral("talk.md")));
        QCOMPARE(selected.count(), 2);
        QTRY_VERIFY(row(QStringLiteral("talk.md"))->property("selected").toBool());
        QVERIFY(!row(QStringLiteral("manual.pdf"))->property("selected").toBool());
        // Selecting a file does not move the listing: the path is still the top.
        QCOMPARE(cloud()->currentPath(), QString());
        keepPicture(m_ui.window, QStringLiteral("explorer-compact-selected"));
    }

    void theEmptyAndLoadingStates()
    {
        activate(QStringLiteral("dropbox"));
        // Held only once the provider is active, so that what waits is the explorer's listing and
        // not the activation.
        m_dropbox.holdAnswers = true;
        QVERIFY(placeExplorer());
        QTRY_VERIFY(showing("cloudLoading"));
        // Loading, list and empty state take turns: while one of them shows, the others must not.
        QVERIFY(!showing("cloudFileList") && !showing("cloudEmpty"));
        QTest::qWait(100);
        keepPicture(m_ui.window, QStringLiteral("explorer-loading"));
        // Holding ends before the release, so that a call following from the released answer is
        // not held in its turn.
        m_dropbox.holdAnswers = false;
        m_dropbox.release();
        waitForListing();
        QVERIFY(showing("cloudFileList") && !showing("cloudLoading"));
        click(row(QStringLiteral("archive")));
        waitForListing();
        QVERIFY(showing("cloudEmpty") && !showing("cloudFileList"));
        keepPicture(m_ui.window, QStringLiteral("explorer-empty"));
    }

    // After start-up with nothing connected the explorer lists nothing: the empty state.
    void withoutAConnectedProviderNothingIsListed()
    {
        // Activated first so that there is a connection to end, whatever the test before left
        // behind.
        activate(QStringLiteral("dropbox"));
        bool done = false;
        cloud()->disconnect(false, [&done](const Outcome<void> &) { done = true; });
        QTRY_VERIFY(done);
        // Cleared after the disconnect, so that any call found below was made by the explorer.
        m_dropbox.calls.clear();
        QVERIFY(placeExplorer());
        // There is no event to wait for when nothing should happen, hence the fixed time.
        QTest::qWait(100);
        QVERIFY(m_dropbox.calls.isEmpty());
        QVERIFY(showing("cloudEmpty"));
        QVERIFY(!showing("cloudProviderChip") && !showing("cloudBack"));
    }

    void aFailedLoadKeepsTheListingAndSaysWhy()
    {
        activate(QStringLiteral("dropbox"));
        QVERIFY(placeExplorer());
        waitForListing();
        // Set after the first listing has arrived, so that there is a listing to keep.
        m_dropbox.listFailure = QStringLiteral("Dropbox: network error");
        // Announced before the click, because the warning comes while the failure is handled. Qt
        // Test also fails the test if the warning never comes, so this line checks the log as
        // well.
        QTest::ignoreMessage(QtWarningMsg, "Error loading files: Dropbox: network error");
        click(row(QStringLiteral("notes")));
        QTRY_COMPARE(shown(), QStringLiteral("Failed to load file list."));
        QVERIFY(showing("cloudExplorerError"));
        QCOMPARE(item("cloudAlertText")->property("text").toString(), QStringLiteral("Dropbox: network error"));
        QVERIFY(showing("cloudFileList"));
        // The folder that could not be opened has not become the current one: chip and rows still
        // belong to the top.
        QCOMPARE(chipText("cloudFolderChip"), QStringLiteral("Home"));
        keepPicture(m_ui.window, QStringLiteral("explorer-error"));
        click(item("cloudAlertClose"));
        // Closing the alert clears the error in the store, and the alert goes away because of
        // that.
        QVERIFY(cloud()->error().isEmpty());
        QTRY_VERIFY(!showing("cloudExplorerError"));
    }

    void deletingAsksFirst()
    {
        activate(QStringLiteral("dropbox"));
        // An entry made for this test, so that deleting it costs no file that other tests open.
        m_dropbox.folders[QString()].append(dropboxEntry(QStringLiteral("/old.md"), false, 3));
        QVERIFY(placeExplorer());
        waitForListing();
        QObject *dialog = explorer()->property("deleteDialog").value<QObject *>();
        QVERIFY(dialog);

        clickIn(row(QStringLiteral("old.md")), "cloudFileDelete");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(item("cloudDeleteText")->property("text").toString(), QStringLiteral("Are you sure you want to delete 'old.md'?"));
        keepPicture(m_ui.window, QStringLiteral("explorer-delete-dialog"));
        click(item("cloudDeleteCancel"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(row(QStringLiteral("old.md")));
        // The row alone would not prove it: the service must not have been asked either.
        QVERIFY(!m_dropbox.calls.contains(QStringLiteral("delete /old.md")));

        // A refusal keeps the dialog open.
        m_dropbox.deleteFailure = QStringLiteral("Dropbox: not allowed");
        QTest::ignoreMessage(QtWarningMsg, "Error deleting file: Dropbox: not allowed");
        clickIn(row(QStringLiteral("old.md")), "cloudFileDelete");
        QTRY_VERIFY(dialog->property("opened").toBool());
        click(item("cloudDeleteConfirm"));
        QTRY_COMPARE(shown(), QStringLiteral("Failed to delete file."));
        // The dialog stays for another try, and the next step confirms again without opening it
        // anew.
        QVERIFY(dialog->property("visible").toBool());
        QCOMPARE(item("cloudAlertText")->property("text").toString(), QStringLiteral("Dropbox: not allowed"));

        // While the deletion runs neither button can be used; then the entry is gone.
        m_dropbox.deleteFailure.reset();
        // The held answer keeps the deletion running long enough to look at the dialog in that
        // state.
        m_dropbox.holdAnswers = true;
        click(item("cloudDeleteConfirm"));
        QVERIFY(cloud()->isDeleting());
        QVERIFY(!item("cloudDeleteCancel")->isEnabled());
        QVERIFY(!item("cloudDeleteConfirm")->isEnabled());
        // Escape would close the dialog at other times. While the deletion runs it has to stay, as
        // its buttons are off too.
        QTest::keyClick(m_ui.window, Qt::Key_Escape);
        QVERIFY(dialog->property("visible").toBool());
        m_dropbox.holdAnswers = false;
        m_dropbox.release();
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY(!row(QStringLiteral("old.md")));
        // The remembered entry is an empty map again, so nothing is left over for the next time
        // the dialog opens.
        QVERIFY(explorerState()->property("fileToDelete").toMap().isEmpty());
    }

    // Google Drive keeps what is deleted in its trash for a while: the dialog says where it goes.
    void deletingOnGoogleDriveSaysTheFileGoesToTheTrash()
    {
        activate(QStringLiteral("googledrive"));
        bool listed = false;
        // Activation leaves Drive's path empty, and its entries are planted under root.
        cloud()->loadFiles(QStringLiteral("root"), std::nullopt, [&listed](const Outcome<void> &) { listed = true; });
        QTRY_VERIFY(listed);
        QVERIFY(placeExplorer());
        waitForListing();
        QObject *dialog = explorer()->property("deleteDialog").value<QObject *>();
        clickIn(row(QStringLiteral("a.md")), "cloudFileDelete");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(item("cloudDeleteText")->property("text").toString(),
                 QStringLiteral(
                     "Move 'a.md' to the Google Drive trash? Google Drive keeps it there for 30 days, and you can restore it from there."));
        QCOMPARE(item("cloudDeleteConfirm")->property("text").toString(), QStringLiteral("Move to trash"));
        keepPicture(m_ui.window, QStringLiteral("explorer-trash-dialog"));
        click(item("cloudDeleteConfirm"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // The service is told the identifier, although the dialog speaks of a.md. The file is gone
        // from the fake for the rest of the run.
        QVERIFY(m_drive.calls.contains(QStringLiteral("delete f1le")));
        QTRY_VERIFY(!row(QStringLiteral("a.md")));
    }

    // The file comes through the explorer's overlay, then goes where the save dialog says.
    void aDownloadIsSavedWhereTheUserSays()
    {
        activate(QStringLiteral("dropbox"));
        QVERIFY(placeExplorer());
        waitForListing();
        // The signal comes from the explorer's state object, not from the explorer item as
        // fileOpened and fileSelected do.
        QSignalSpy ready(explorerState(), SIGNAL(downloadReady(QString)));
        // Without holding, the answer could arrive before the overlay had been seen.
        m_dropbox.holdAnswers = true;
        clickIn(row(QStringLiteral("talk.md")), "cloudFileDownload");
        QTRY_VERIFY(showing("cloudExplorerProgress"));
        QCOMPARE(UiHarness::findItem(item("cloudExplorerProgress"), QStringLiteral("cloudProgressText"))->property("text").toString(),
                 QStringLiteral("Downloading file..."));
        keepPicture(m_ui.window, QStringLiteral("explorer-downloading"));
        m_dropbox.holdAnswers = false;
        m_dropbox.release();
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(ready.first().first().toString(), QStringLiteral("talk.md"));
        QVERIFY(!showing("cloudExplorerProgress"));
        // Inside the harness's data directory, so the saved file does not land among the user's
        // own.
        const QString target = QDir(m_ui.data.path()).filePath(QStringLiteral("talk.md"));
        // The platform's save dialog offers the entry's name.
        QObject *dialog = explorer()->property("downloadDialog").value<QObject *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QVERIFY(dialog->property("selectedFile").toUrl().toString().endsWith(QLatin1String("/talk.md")));
        // The target is handed to the state object directly instead of being chosen in the
        // platform's dialog, which the test cannot click through by object name.
        QMetaObject::invokeMethod(explorerState(), "saveDownload", Q_ARG(QUrl, QUrl::fromLocalFile(target)));
        QTRY_VERIFY(QFile::exists(target));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), QStringLiteral("# Talk from the cloud\n\nHello."));
        // Saving went past the dialog, so it is still up and has to be dismissed before the next
        // test clicks in the window.
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    void aFailedDownloadSaysSo()
    {
        activate(QStringLiteral("dropbox"));
        QVERIFY(placeExplorer());
        waitForListing();
        QSignalSpy ready(explorerState(), SIGNAL(downloadReady(QString)));
        m_dropbox.downloadFailure = QStringLiteral("Dropbox: file not found");
        QTest::ignoreMessage(QtWarningMsg, "Error downloading file: Dropbox: file not found");
        clickIn(row(QStringLiteral("talk.md")), "cloudFileDownload");
        QTRY_COMPARE(shown(), QStringLiteral("Failed to download file."));
        // No ready signal means the user is not asked where to save a file that never came.
        QCOMPARE(ready.count(), 0);
        QCOMPARE(item("cloudAlertText")->property("text").toString(), QStringLiteral("Dropbox: file not found"));
    }

    void theSheetsOfferTheConnectedProviders_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("caption");
        QTest::newRow("open") << "editorOpen"
                              << "openSheet"
                              << "Open from Dropbox";
        QTest::newRow("save") << "editorSave"
                              << "saveSheet"
                              << "Save to Dropbox";
    }

    void theSheetsOfferTheConnectedProviders()
    {
        QFETCH(QString, button);
        QFETCH(QString, sheet);
        QFETCH(QString, caption);
        activate(QStringLiteral("dropbox"));
        m_drive.connected = false;
        // Changing a field of the fake tells nobody, so the store's signal is sent by hand to make
        // the cards read the connections again.
        emit cloud()->providersChanged();
        // The byte arrays are temporaries that live until the end of this statement, which is as
        // long as openSheet() needs the two names.
        QObject *opened = openSheet(button.toLatin1().constData(), sheet.toLatin1().constData());
        QVERIFY(opened);
        QQuickItem *dropbox = item("cloudCard_dropbox");
        QQuickItem *drive = item("cloudCard_googledrive");
        QVERIFY(dropbox->isEnabled());
        QCOMPARE(dropbox->property("caption").toString(), caption);
        QVERIFY(!UiHarness::findItem(dropbox, QStringLiteral("providerCardBadge"))->isVisible());
        QVERIFY(!drive->isEnabled());
        QCOMPARE(drive->property("caption").toString(), QStringLiteral("Not connected"));
        QVERIFY(UiHarness::findItem(drive, QStringLiteral("providerCardBadge"))->isVisible());
        // Compared in scene coordinates, because the y of an item counts from its own parent.
        QVERIFY(drive->mapToScene(QPointF()).y() < dropbox->mapToScene(QPointF()).y());
        keepPicture(m_ui.window, QStringLiteral("editor-") + sheet + QStringLiteral("-places"));
        // A card that is not connected must take no click: no provider is chosen and no explorer
        // appears.
        click(drive);
        QTest::qWait(100);
        QCOMPARE(opened->property("selectedProvider").toString(), QString());
        QVERIFY(!item("editorExplorer"));

        click(dropbox);
        QTRY_VERIFY(item("editorExplorer"));
        waitForListing();
        QVERIFY(item("editorExplorer")->property("compactMode").toBool());
        QVERIFY(showing("editorSheetBack"));
        // The sheets share their explorer view, and the file name field is the part that belongs
        // to saving.
        QCOMPARE(showing("cloudFileNameField"), sheet == QLatin1String("saveSheet"));
        keepPicture(m_ui.window, QStringLiteral("editor-") + sheet + QStringLiteral("-explorer"));
        click(item("editorSheetBack"));
        QTRY_VERIFY(!item("editorExplorer"));
        // Closed from the explorer, the sheet opens again on the choice of place.
        click(dropbox);
        QTRY_VERIFY(item("editorExplorer"));
        closeSheet(opened);
        // Closing has to forget the provider, or the sheet would open straight into the explorer
        // next time.
        QCOMPARE(opened->property("selectedProvider").toString(), QString());
    }

    // Choosing a provider that is not the active one switches first, then lists its top.
    void aCloudFileOpensInTheEditor()
    {
        activate(QStringLiteral("googledrive"));
        // Connected but not active: Google Drive is still the active provider, so the card can be
        // clicked but a switch has to come first.
        m_dropbox.connected = true;
        emit cloud()->providersChanged();
        m_dropbox.calls.clear();
        QObject *sheet = openSheet("editorOpen", "openSheet");
        QVERIFY(sheet);
        click(item("cloudCard_dropbox"));
        QTRY_VERIFY(item("editorExplorer"));
        // The explorer is already there while the switch is under way, so for a moment it has no
        // rows. The two waits below cover that time.
        QVERIFY(cloud()->isConnecting());
        QTRY_COMPARE(cloud()->activeProviderId(), QStringLiteral("dropbox"));
        QTRY_VERIFY(row(QStringLiteral("talk.md")));
        // The filter leaves out the calls that belong to the switch. One listing of the top
        // remains, so the change of provider must not list twice.
        QCOMPARE(m_dropbox.calls.filter(QStringLiteral("list")), QStringList{QStringLiteral("list ")});
        // Holds the download, so that the sheet can be seen closing before the text has arrived.
        m_dropbox.holdAnswers = true;
        click(row(QStringLiteral("talk.md")));
        QTRY_VERIFY(!sheet->property("visible").toBool());
        // The page waits behind its own overlay.
        QObject *progress = UiHarness::findItem(m_ui.window->contentItem(), QStringLiteral("cloudProgressOverlay"));
        QVERIFY(progress);
        QTRY_VERIFY(progress->property("visible").toBool());
        QTest::qWait(100);
        keepPicture(m_ui.window, QStringLiteral("editor-downloading"));
        m_dropbox.holdAnswers = false;
        m_dropbox.release();
        QTRY_COMPARE(item("editorTextArea")->property("text").toString(), QStringLiteral("# Talk from the cloud\n\nHello."));
        QTRY_VERIFY(!progress->property("visible").toBool());
        // The text has to reach both places: the editor's own text area and the store behind the
        // teleprompter.
        QCOMPARE(m_ui.root->teleprompterStore()->contentRaw(), QStringLiteral("# Talk from the cloud\n\nHello."));
        QCOMPARE(m_ui.root->fileStore()->currentFileName(), QStringLiteral("talk.md"));
        QCOMPARE(shown(), QStringLiteral("File loaded successfully"));
    }

    void aCloudSaveGoesIntoTheFolderShown()
    {
        activate(QStringLiteral("dropbox"));
        openEditor();
        // Set directly on the page's state, as if typed, so that the upload can be told apart from
        // the script of an earlier test.
        editorState()->setProperty("workingCopy", QStringLiteral("# Keynote\n\nWords."));
        QObject *sheet = openSheet("editorSave", "saveSheet");
        QVERIFY(sheet);
        click(item("cloudCard_dropbox"));
        QTRY_VERIFY(item("editorExplorer"));
        waitForListing();
        click(row(QStringLiteral("notes")));
        waitForListing();
        QQuickItem *field = item("cloudFileNameField");
        // Walking into a folder has not touched the suggested name.
        QCOMPARE(field->property("text").toString(), editorState()->property("suggestedFileName").toString());
        // In save mode a chosen file gives its name.
        click(row(QStringLiteral("ideas.md")));
        QCOMPARE(field->property("text").toString(), QStringLiteral("ideas.md"));
        // Choosing a file here fills in its name only; in the open sheet the same click would load
        // it and close the sheet.
        QVERIFY(sheet->property("visible").toBool());

        // An empty name saves nothing.
        field->forceActiveFocus();
        QMetaObject::invokeMethod(field, "selectAll");
        QTest::keyClick(m_ui.window, Qt::Key_Backspace);
        click(item("cloudSaveButton"));
        QTest::qWait(100);
        QVERIFY(sheet->property("visible").toBool());
        // The open sheet alone would not show that no upload was tried.
        QVERIFY(m_dropbox.calls.filter(QStringLiteral("upload")).isEmpty());

        field->forceActiveFocus();
        for (const char key : QByteArrayLiteral("keynote"))
            QTest::keyClick(m_ui.window, key);
        keepPicture(m_ui.window, QStringLiteral("editor-save-name"));
        click(item("cloudSaveButton"));
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QTRY_COMPARE(shown(), QStringLiteral("File saved successfully"));
        // The typed keynote became keynote.md, and it went into the folder shown, /notes, not to
        // the top.
        QCOMPARE(m_dropbox.calls.filter(QStringLiteral("upload")), QStringList{QStringLiteral("upload /notes/keynote.md")});
        QCOMPARE(m_dropbox.contents.value(QStringLiteral("/notes/keynote.md")), QStringLiteral("# Keynote\n\nWords."));
        QCOMPARE(m_ui.root->teleprompterStore()->contentRaw(), QStringLiteral("# Keynote\n\nWords."));
        // The explorer shows the folder again when it next opens, with the new file.
        QCOMPARE(cloud()->currentPath(), QStringLiteral("/notes"));
        // Planted were 2024 and ideas.md; the new file makes three.
        QCOMPARE(cloud()->currentFiles().size(), 3);
        // The saved file stands last in the folder, so removing the last entry and its content
        // brings back what was planted. Later tests share these folders.
        m_dropbox.folders[QStringLiteral("/notes")].removeLast();
        m_dropbox.contents.remove(QStringLiteral("/notes/keynote.md"));
    }

    // Also after the provider list has changed many times while the editor was shown.
    void manageConnectionsOpensTheCloudSettings()
    {
        openEditor();
        for (int change = 0; change < 12; ++change) {
            // Off in even rounds and on in odd ones, so the provider list differs each time.
            // activate() also disconnects Dropbox and connects it again when it is already active.
            m_drive.connected = change % 2;
            activate(QStringLiteral("dropbox"));
            // Lets the editor take in each change on its own, instead of all twelve at the end.
            QTest::qWait(20);
        }
        QObject *sheet = openSheet("editorOpen", "openSheet");
        QVERIFY(sheet);
        click(item("manageConnections"));
        // The page has no settings dialog until it is asked for, so the pointer can be read only
        // after this wait.
        QTRY_VERIFY(editorPart("settingsDialog"));
        QObject *dialog = editorPart("settingsDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(!sheet->property("visible").toBool());
        // Index 4 is the Cloud tab, and the provider selector below shows that its content is
        // there.
        QCOMPARE(dialog->property("currentTab").toInt(), 4);
        QVERIFY(showing("cloudProviderSelector"));
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("editor-manage-connections"));
        QMetaObject::invokeMethod(dialog, "close");
        // Once closed, the dialog is gone from the page, so the pointer held above must not be
        // used any more.
        QTRY_VERIFY(!editorPart("settingsDialog"));
        // Asked again, it opens again.
        QMetaObject::invokeMethod(editorPage(), "openCloudSettings");
        QTRY_VERIFY(editorPart("settingsDialog") && editorPart("settingsDialog")->property("opened").toBool());
        QMetaObject::invokeMethod(editorPart("settingsDialog"), "close");
        QTRY_VERIFY(!editorPart("settingsDialog"));
    }

    // Beside the connections, in full: listed only while the Cloud tab shows, and open
    // straight into the teleprompter.
    void theCloudTabListsTheActiveProvidersFiles()
    {
        activate(QStringLiteral("dropbox"));
        m_ui.root->router()->navigate(QStringLiteral("/"));
        QTRY_VERIFY(item("teleprompterPage") && item("teleprompterPage")->isVisible());
        QObject *dialog = item("teleprompterPage")->property("settingsDialog").value<QObject *>();
        QVERIFY(dialog);
        // Cleared before the dialog opens on another tab, to show that opening the settings does
        // not list files by itself.
        m_dropbox.calls.clear();
        dialog->setProperty("initialTab", QStringLiteral("appearance"));
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::qWait(100);
        QVERIFY(!item("cloudFilesExplorer"));
        QVERIFY(m_dropbox.calls.isEmpty());

        // Functions written in QML take their arguments as QVariant, so the string has to be
        // wrapped to match.
        QMetaObject::invokeMethod(dialog, "showTab", Q_ARG(QVariant, QStringLiteral("cloud")));
        QTRY_VERIFY(row(QStringLiteral("talk.md")));
        // One listing, although the dialog was already open when the tab was chosen.
        QCOMPARE(m_dropbox.calls, QStringList{QStringLiteral("list ")});
        QVERIFY(!item("cloudFilesExplorer")->property("compactMode").toBool());
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("settings-cloud-files"));

        // Disconnected, the files go with the connection.
        bool done = false;
        cloud()->disconnect(false, [&done](const Outcome<void> &) { done = true; });
        QTRY_VERIFY(done);
        QTRY_VERIFY(!item("cloudFilesExplorer"));
        // Connected again while the dialog is open, the file list must come back without the tab
        // being left.
        activate(QStringLiteral("dropbox"));
        QTRY_VERIFY(row(QStringLiteral("talk.md")));

        clickIn(row(QStringLiteral("talk.md")), "cloudFileOpen");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(m_ui.root->teleprompterStore()->contentRaw(), QStringLiteral("# Talk from the cloud\n\nHello."));
        QCOMPARE(m_ui.root->fileStore()->currentFileName(), QStringLiteral("talk.md"));
        QCOMPARE(shown(), QStringLiteral("File loaded successfully"));
        // The explorer goes away with the dialog, so the next opening starts with a fresh listing.
        QTRY_VERIFY(!item("cloudFilesExplorer"));

        // A failed download says so and leaves the dialog and the script as they were.
        dialog->setProperty("initialTab", QStringLiteral("cloud"));
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(row(QStringLiteral("notes")));
        // Set after the rows have arrived, so that it is the download that fails and not the way
        // to it.
        m_dropbox.downloadFailure = QStringLiteral("Dropbox: file not found");
        QTest::ignoreMessage(QtWarningMsg, "Error downloading file: Dropbox: file not found");
        clickIn(row(QStringLiteral("talk.md")), "cloudFileOpen");
        QTRY_COMPARE(shown(), QStringLiteral("Failed to download file."));
        QVERIFY(dialog->property("visible").toBool());
        // The script is still the one opened a moment ago: a failed download must not empty it.
        QCOMPARE(m_ui.root->teleprompterStore()->contentRaw(), QStringLiteral("# Talk from the cloud\n\nHello."));
        // The failure is shown once, by the tab's own alert, not again inside its file list.
        QTRY_VERIFY(showing("cloudError"));
        QCOMPARE(item("cloudErrorText")->property("text").toString(), QStringLiteral("Dropbox: file not found"));
        QVERIFY(!showing("cloudExplorerError"));
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("settings-cloud-files-error"));
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    void cleanupTestCase()
    {
        // The UI is taken down while the fakes it works with are still alive, the root before the
        // bridge.
        m_ui.root.reset();
        m_ui.bridge.reset();
    }
};

// The include after this line brings in the code moc generates, needed because the Q_OBJECT class
// is defined in a source file and not in a header.
VELLUMORA_VIEW_TEST_MAIN(TestCloudExplorerViews)

#include "test_cloud_explorer_views.moc"
