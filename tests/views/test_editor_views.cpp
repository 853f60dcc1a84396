/*
 * Drives the script editor of the running QML application through one real window: tests send keys
 * and mouse clicks, then read QML properties and the C++ stores behind them. Small helpers carry
 * the traffic between the two pages, openEditorByKey() into the editor and backToTheTeleprompter()
 * out of it, and both wait until the new page has settled. Cloud cases run against fake services
 * whose answers, failures and progress the test controls. The window, the stored script, the
 * language and the fakes are shared by the whole run, so a test that changes them has to put them
 * back. Qt Test runs the slots in the order of declaration, and a few near the end start from the
 * page that the slot before them left open.
 */
#include "cloud/cloud_store.h"
#include "core/router.h"
#include "files/file_store.h"
#include "i18n/i18n_store.h"
#include "input/hotkey_manager.h"
#include "prompter/reading_pace.h"
#include "prompter/reading_time.h"
#include "prompter/teleprompter_store.h"
#include "settings/prefs_store.h"
#include "storage/storage.h"
#include "ui/fake_cloud_service.h"
#include "views/ui_harness.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The QML modules are linked in statically; without these imports the linker may drop the plugins,
// and the QML imports would then fail at run time.
Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora::ui;

namespace {
// The baseline that tests put back when they are done. Its numbers are used further down: seven
// words, the "#" not counted, and four text blocks (0 to 3), the last one empty after the final
// newline. A change to this text changes the expected counts, block numbers and cursor positions.
const QString kScript = QStringLiteral("# Old script\n\nFirst line of the talk.\n");
} // namespace

class TestEditorViews : public QObject
{
    Q_OBJECT
    FakeCloudService m_dropbox{QStringLiteral("dropbox"), QStringLiteral("Dropbox"), QStringLiteral("dropbox")};
    FakeCloudService m_drive{QStringLiteral("googledrive"), QStringLiteral("Google Drive"), QStringLiteral("google-drive")};
    // Declared after the two services because it is given pointers to them: members are destroyed
    // in reverse order, so the harness goes first.
    UiHarness m_ui;

    // These look the object up again on each call. Pages come and go during a test, so a pointer
    // kept from before a page change may no longer be valid.
    TeleprompterStore *store() const { return m_ui.root->teleprompterStore(); }
    QQuickItem *item(const char *name) const { return m_ui.item(name); }
    // Null while the editor is not shown, so it also serves as the test for whether the editor is
    // open.
    QQuickItem *editorPage() const { return item("editorPage"); }
    QQuickItem *textArea() const { return item("editorTextArea"); }

    // Clicks the middle of the item, in window coordinates. A failed QVERIFY in this or another
    // helper records the failure and returns from the helper, not from the test that called it.
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        // Has to come before the position is worked out: scrolling moves the item, and a click
        // outside the window would not reach it.
        UiHarness::scrollIntoView(target);
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    // Active focus and key handling depend on the window being active, so this comes before the
    // first key of a test.
    void focusWindow()
    {
        m_ui.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_ui.window));
    }

    // Goes to the editor with the "e" key, as a user would.
    void openEditorByKey()
    {
        focusWindow();
        // Takes the focus away from whatever control had it, so that the E is seen as a shortcut
        // and not used up by a button or a field.
        m_ui.window->contentItem()->forceActiveFocus();
        QTest::keyClick(m_ui.window, Qt::Key_E);
        QTRY_VERIFY(editorPage());
        // The page can be there while the hotkeys still listen. Letters typed in that gap would
        // act as shortcuts instead of going into the text.
        QTRY_VERIFY(!m_ui.root->hotkeyManager()->isListening());
    }

    // Both this and popup() read through editorPage() without a null check, so the editor must be
    // open when they are called.
    QObject *pageState() const { return editorPage()->property("pageState").value<QObject *>(); }
    QObject *popup(const char *name) const { return editorPage()->property(name).value<QObject *>(); }
    // Reads the "text" property of the dialog's content item. If that item had no such property,
    // the result would be an empty string and not an error.
    static QString shownMessage(QObject *dialog)
    {
        return dialog->property("contentItem").value<QQuickItem *>()->property("text").toString();
    }

    // Closes the editor; edits are thrown away when the editor asks about them.
    void backToTheTeleprompter(bool discardEdits = false)
    {
        // The flag must match the state of the page. With true and no edits, the wait for the
        // question fails; with false and edits, the question stays open and the wait for the
        // teleprompter fails.
        click(item("editorClose"));
        if (discardEdits) {
            // "opened" turns true when the enter transition has ended, and "visible" turns false
            // when the exit transition has. Tests therefore wait for the first before they answer
            // a popup and for the second before they go on.
            QTRY_VERIFY(popup("unsavedChangesDialog")->property("opened").toBool());
            click(item("unsavedDiscard"));
        }
        teleprompterStarted();
    }

    // Waits in two steps, as the second condition reads through the item that the first one proves
    // to be there.
    void teleprompterStarted()
    {
        QTRY_VERIFY(item("teleprompterPage"));
        QTRY_VERIFY(item("teleprompterPage")->property("pageState").value<QObject *>()->property("started").toBool());
    }

    // Dropbox active with /talks/encore.md, opened in the editor; the page's state.
    QObject *openEncoreFromDropbox()
    {
        // Gives nullptr when a step takes longer than five seconds. QVERIFY cannot be used here,
        // since it returns without a value and this function has one to return.
        m_dropbox.connected = true;
        m_dropbox.uploadFailure.reset();
        m_dropbox.contents.insert(QStringLiteral("/talks/encore.md"), QStringLiteral("# Encore\n"));
        CloudStore *cloud = m_ui.root->cloudStore();
        bool active = false;
        // The callback ignores the outcome: the flag says that an answer has come, not that it was
        // a good one. The listing below works in the same way.
        cloud->setActiveProvider(QStringLiteral("dropbox"), [&active](const Outcome<void> &) { active = true; });
        if (!QTest::qWaitFor([&active] { return active; }, 5000))
            return nullptr;
        bool listed = false;
        cloud->loadFiles(QStringLiteral("/talks"), std::nullopt, [&listed](const Outcome<void> &) { listed = true; });
        if (!QTest::qWaitFor([&listed] { return listed; }, 5000))
            return nullptr;
        openEditorByKey();
        QObject *state = editorPage()->property("pageState").value<QObject *>();
        // The extra parentheses keep the commas inside the braces from being read as macro
        // arguments. The name has a capital E and the path has not, so a message with "Encore.md"
        // in it shows the name and not the path.
        QMetaObject::invokeMethod(
            state, "openCloud",
            Q_ARG(QVariantMap, (QVariantMap{{"id", "/talks/encore.md"}, {"name", "Encore.md"}, {"path", "/talks/encore.md"}})));
        if (!QTest::qWaitFor([cloud] { return !cloud->isDownloading(); }, 5000))
            return nullptr;
        return state;
    }

    // Back to the teleprompter with any changes thrown away, nothing of the cloud file kept.
    void leaveEncore()
    {
        // The fake is cleared first, so that a failure or a conflict set by the test does not
        // reach into the next one.
        m_dropbox.changedElsewhere = false;
        m_dropbox.uploadFailure.reset();
        m_dropbox.contents.remove(QStringLiteral("/talks/encore.md"));
        // Whether the question will come depends on the case, so the page is asked. The value is
        // read before the click, as the page state goes away with the editor.
        backToTheTeleprompter(editorPage()->property("pageState").value<QObject *>()->property("changed").toBool());
        // Dropping the cloud file and putting kScript back are separate steps: the file store
        // knows which file is open, the teleprompter store holds the text.
        m_ui.root->fileStore()->createNew();
        store()->setContent(kScript);
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
        m_ui.window->resize(1200, 800);
    }

private slots:
    void initTestCase()
    {
        // Set before open(), so the application starts with the fakes in place.
        m_ui.cloudServices = {&m_dropbox, &m_drive};
        QVERIFY(m_ui.open());
        // Waits for the script that start-up brings before replacing it, so that a late arrival
        // cannot overwrite kScript.
        QTRY_VERIFY(!store()->contentRaw().isEmpty());
        store()->setContent(kScript);
    }

    // E opens the editor from the teleprompter, which makes it a good letter to prove that
    // shortcuts are off here: typed at position 0, E and S must turn "# Old" into "es# Old".
    void keysTypeTextInTheEditor()
    {
        openEditorByKey();
        QCOMPARE(textArea()->property("text").toString(), kScript);
        textArea()->forceActiveFocus();
        textArea()->setProperty("cursorPosition", 0);
        QTest::keyClick(m_ui.window, Qt::Key_E);
        QTest::keyClick(m_ui.window, Qt::Key_S);
        QTRY_VERIFY(textArea()->property("text").toString().startsWith(QStringLiteral("es# Old")));
        // The S must not have opened the options sheet as well as, or instead of, typing a letter.
        QVERIFY(!editorPage()->property("optionsSheet").value<QObject *>()->property("visible").toBool());
        backToTheTeleprompter(true);
        // Discarded edits must not have reached the store, and the shortcuts must work again once
        // the teleprompter is back.
        QCOMPARE(store()->contentRaw(), kScript);
        QVERIFY(m_ui.root->hotkeyManager()->isListening());
    }

    void aBlankScriptOpensTheDefaultText()
    {
        // White space alone counts as blank, just as an empty script would.
        store()->setContent(QStringLiteral("  \n\t\n"));
        openEditorByKey();
        QTRY_COMPARE(textArea()->property("text").toString(), QStringLiteral("# My Script\n\nWrite your content here..."));
        // Called without discardEdits: the default text is not an edit of the user's, so closing
        // must not ask about it.
        backToTheTeleprompter();
        store()->setContent(kScript);
    }

    // 14 px type at 1.5: a 21 px pitch, on loaded lines and on lines typed afterwards.
    void everyLineHasTheSamePitch()
    {
        openEditorByKey();
        QQuickItem *area = textArea();
        QTextDocument *document = area->property("textDocument").value<QQuickTextDocument *>()->textDocument();
        // The pitch is kept in the block format of each line, which is why a line made by typing
        // has to be checked apart from the loaded ones.
        auto pitchOf = [document](int block) { return document->findBlockByNumber(block).blockFormat().lineHeight(); };
        QCOMPARE(pitchOf(0), 21.0);
        QCOMPARE(pitchOf(2), 21.0);
        area->forceActiveFocus();
        // The end of the text is the empty block 3. Return there adds block 4, and the X goes into
        // it, which gives the five blocks expected below.
        area->setProperty("cursorPosition", area->property("length").toInt());
        QTest::keyClick(m_ui.window, Qt::Key_Return);
        QTest::keyClick(m_ui.window, Qt::Key_X);
        QCOMPARE(document->blockCount(), 5);
        QCOMPARE(pitchOf(4), 21.0);
        // The type matters as much as the number: with FixedHeight 21 means pixels, with a
        // proportional height it would mean per cent.
        QCOMPARE(document->findBlockByNumber(4).blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
        backToTheTeleprompter(true);
    }

    void tabReplacesTheSelectionWithTwoSpaces()
    {
        openEditorByKey();
        QQuickItem *area = textArea();
        area->forceActiveFocus();
        // "Old" selected.
        QMetaObject::invokeMethod(area, "select", Q_ARG(int, 2), Q_ARG(int, 5));
        QTest::keyClick(m_ui.window, Qt::Key_Tab);
        // Four spaces follow the "#": the one before "Old", the two from Tab and the one after
        // "Old". The cursor stands behind the inserted pair, at 2 + 2 = 4.
        QCOMPARE(area->property("text").toString(), QStringLiteral("#    script\n\nFirst line of the talk.\n"));
        QCOMPARE(area->property("cursorPosition").toInt(), 4);
        // Tab normally moves the focus to the next control; in the text it must not.
        QVERIFY(area->hasActiveFocus());
        backToTheTeleprompter(true);
        QCOMPARE(store()->contentRaw(), kScript);
    }

    void newThenCloseKeepsTheScriptAndItsPosition()
    {
        // The range is known once the script has been laid out. Before that, 200 could lie beyond
        // the end.
        QTRY_VERIFY(store()->maxOffset() > 200);
        store()->updateScrollOffset(200);
        store()->saveScrollPosition();
        openEditorByKey();
        // Nothing has been typed, so New empties the page without a question. An empty new page is
        // no change either, so the close below does not ask.
        click(item("editorNew"));
        QTRY_VERIFY(textArea()->property("text").toString().isEmpty());
        QTRY_VERIFY(textArea()->hasActiveFocus());
        backToTheTeleprompter();
        // New works on the editor's page alone. The teleprompter must still have its script and
        // the offset saved before the visit.
        QCOMPARE(store()->contentRaw(), kScript);
        QCOMPARE(store()->scrollOffset(), 200.0);
        // Later tests expect to start from the top.
        store()->toHome();
    }

    // New empties the page as an edit: Ctrl+Z brings the text back, changed or not.
    void ctrlZAfterNewBringsTheTextBack_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("unchanged") << false;
        QTest::newRow("changed, then discarded") << true;
    }

    void ctrlZAfterNewBringsTheTextBack()
    {
        QFETCH(bool, changed);
        openEditorByKey();
        QQuickItem *area = textArea();
        // What Ctrl+Z has to bring back: kScript as it is, or with the typed "x" in front of it in
        // the changed row.
        QString before = kScript;
        if (changed) {
            area->forceActiveFocus();
            area->setProperty("cursorPosition", 0);
            QTest::keyClick(m_ui.window, Qt::Key_X);
            before.prepend(QLatin1Char('x'));
            QTRY_COMPARE(area->property("text").toString(), before);
        }
        click(item("editorNew"));
        if (changed) {
            QTRY_VERIFY(popup("unsavedChangesDialog")->property("opened").toBool());
            click(item("unsavedDiscard"));
            // Waits for the dialog to be gone, because Ctrl+Z further down must go to the text and
            // not to the dialog.
            QTRY_VERIFY(!popup("unsavedChangesDialog")->property("visible").toBool());
        }
        QTRY_VERIFY(area->property("text").toString().isEmpty());
        QTRY_VERIFY(area->hasActiveFocus());
        QTest::keyClick(m_ui.window, Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(area->property("text").toString(), before);
        // The text came back with its line pitch.
        QTextDocument *document = area->property("textDocument").value<QQuickTextDocument *>()->textDocument();
        // Block 2 is "First line of the talk.". An undo that brought back the characters without
        // their block format would show up here.
        QCOMPARE(document->findBlockByNumber(2).blockFormat().lineHeight(), 21.0);
        if (changed) {
            // Typed before New, so Ctrl+Z goes on back through the typing.
            QTest::keyClick(m_ui.window, Qt::Key_Z, Qt::ControlModifier);
            QTRY_COMPARE(area->property("text").toString(), kScript);
        }
        // New made a new script: the text brought back is a change to it, asked about on leaving.
        QTRY_VERIFY(item("editorUnsavedMark")->isVisible());
        backToTheTeleprompter(true);
        QCOMPARE(store()->contentRaw(), kScript);
    }

    // The question over the page, answered with the mouse or the keyboard.
    void changesAreAskedAboutWhenTheEditorCloses_data()
    {
        // Either the word "escape", for the key, or the object name of the button to click.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("Cancel") << "unsavedCancel" << false;
        QTest::newRow("Discard") << "unsavedDiscard" << true;
    }

    void changesAreAskedAboutWhenTheEditorCloses()
    {
        QFETCH(QString, answer);
        QFETCH(bool, leaves);
        openEditorByKey();
        // Checked before typing, so that the mark seen afterwards is known to come from the X.
        QVERIFY(!item("editorUnsavedMark")->isVisible());
        textArea()->forceActiveFocus();
        textArea()->setProperty("cursorPosition", 0);
        QTest::keyClick(m_ui.window, Qt::Key_X);
        QTRY_VERIFY(item("editorUnsavedMark")->isVisible());
        click(item("editorClose"));
        // Goes with the page when the answer leaves it.
        QPointer<QObject> dialog = popup("unsavedChangesDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(shownMessage(dialog), QStringLiteral("The script has changes that are not saved. Save them before you go on?"));
        // The keyboard is in the question, on Save, and Tab goes round the answers.
        QTRY_VERIFY(item("unsavedSave")->hasActiveFocus());
        QTest::keyClick(m_ui.window, Qt::Key_Tab);
        // Either neighbour will do, so the test does not depend on the order of the buttons. What
        // counts is that the focus stays among the answers.
        QVERIFY(item("unsavedCancel")->hasActiveFocus() || item("unsavedDiscard")->hasActiveFocus());
        QCOMPARE(item("unsavedDiscard")->property("text").toString(), QStringLiteral("Discard"));
        if (answer == QLatin1String("escape"))
            QTest::keyClick(m_ui.window, Qt::Key_Escape);
        else
            click(item(answer.toLatin1().constData()));
        // Discard closes the page and the dialog is destroyed with it, which turns the QPointer
        // null. The other answers leave the dialog alive but hidden.
        QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());
        if (leaves) {
            teleprompterStarted();
            QCOMPARE(store()->contentRaw(), kScript);
            return;
        }
        QVERIFY(editorPage());
        QCOMPARE(textArea()->property("text").toString(), QStringLiteral("x") + kScript);
        // The refused close must leave nothing pending in the state, since the next line closes
        // the editor again and expects to be asked again.
        QCOMPARE(pageState()->property("askingFor").toInt(), 0);
        backToTheTeleprompter(true);
    }

    void ctrlSSavesInPlaceAndCtrlShiftSAsksWhere()
    {
        QTemporaryDir folder;
        // The inner block closes the file, so its contents are on disk before the editor reads
        // them.
        const QString path = folder.filePath(QStringLiteral("talk.md"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("# Talk\n");
        }
        openEditorByKey();
        // Calls the page state directly, since a system file dialog cannot be worked from here.
        // The save dialog must then start in the folder of the opened file.
        QMetaObject::invokeMethod(pageState(), "openLocal", Q_ARG(QUrl, QUrl::fromLocalFile(path)));
        QTRY_COMPARE(textArea()->property("text").toString(), QStringLiteral("# Talk\n"));
        QCOMPARE(popup("saveDialog")->property("currentFolder").toUrl(), QUrl::fromLocalFile(folder.path()));
        textArea()->forceActiveFocus();
        textArea()->setProperty("cursorPosition", 0);
        QTest::keyClick(m_ui.window, Qt::Key_Y);
        QTest::keyClick(m_ui.window, Qt::Key_S, Qt::ControlModifier);
        // The mark disappears when the save is done, so the file can be read from here on.
        QTRY_VERIFY(!item("editorUnsavedMark")->isVisible());
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), QStringLiteral("y# Talk\n"));
        // Saving also hands the text to the teleprompter. That is why the test closes without a
        // question and has to put kScript back at the end.
        QCOMPARE(store()->contentRaw(), QStringLiteral("y# Talk\n"));
        QTest::keyClick(m_ui.window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QObject *sheet = popup("saveSheet");
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The suggestion is the name of the open file, without its folder.
        QCOMPARE(pageState()->property("suggestedFileName").toString(), QStringLiteral("talk.md"));
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!sheet->property("visible").toBool());
        backToTheTeleprompter();
        store()->setContent(kScript);
    }

    // At the pace the speed gives, as the teleprompter's time left is.
    void theWordCountFollowsTheText()
    {
        PrefsStore *prefs = m_ui.root->prefsStore();
        prefs->setSpeedUnit(QStringLiteral("wordsPerMinute"));
        prefs->setSpeedWpm(150);
        openEditorByKey();
        QQuickItem *count = item("editorWordCount");
        // 7 words at 150 a minute take 2.8 seconds, shown as 0:03.
        QCOMPARE(count->property("text").toString(), QStringLiteral("Words: 7 · Reading time: 0:03 (150 words/min)"));
        textArea()->forceActiveFocus();
        textArea()->setProperty("cursorPosition", textArea()->property("length").toInt());
        // The cursor is on the empty last line; a space and "now" add one word. 8 words take 3.2
        // seconds, shown as 0:04, so the time is rounded up and not to the nearest second.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_N, Qt::Key_O, Qt::Key_W})
            QTest::keyClick(m_ui.window, key);
        QTRY_COMPARE(count->property("text").toString(), QStringLiteral("Words: 8 · Reading time: 0:04 (150 words/min)"));
        prefs->setSpeedWpm(120);
        // 8 words at 120 a minute take exactly 4 seconds. The text must follow a change of speed
        // without any change to the script.
        QCOMPARE(count->property("text").toString(), QStringLiteral("Words: 8 · Reading time: 0:04 (120 words/min)"));
        // In pixels a second, the pace is what they give over the script as laid out.
        prefs->setSpeedUnit(QStringLiteral("pxPerSec"));
        // This pace depends on the layout, so no fixed number can be expected. The test asks the
        // same object as the page and checks that the value is above zero.
        const int pace = m_ui.root->readingPace()->wordsPerMinute();
        QVERIFY(pace > 0);
        QCOMPARE(count->property("text").toString(),
                 QStringLiteral("Words: 8 · Reading time: %1 (%2 words/min)").arg(m_ui.root->readingPace()->readingTimeFor(8)).arg(pace));
        backToTheTeleprompter(true);
    }

    // The time read so far belongs to the talk, not to the page: a visit to the editor, with or
    // without a change to the script, keeps it beside the place reached.
    void theTimeReadOutlivesAVisitToTheEditor()
    {
        ReadingTime *time = m_ui.root->readingTime();
        store()->play();
        // At least one full second, because a count still at 0 could not show whether the visit
        // had reset it.
        QTRY_VERIFY(time->elapsedSeconds() >= 1);
        store()->pause();
        // Read after pause(), so the values stand still and can be compared exactly after the
        // visit.
        const int elapsed = time->elapsedSeconds();
        const double offset = store()->scrollOffset();
        QVERIFY(offset > 0);

        openEditorByKey();
        backToTheTeleprompter();
        QCOMPARE(time->elapsedSeconds(), elapsed);
        QCOMPARE(store()->scrollOffset(), offset);
        QCOMPARE(item("elapsedTime")->property("text").toString(), time->elapsedText());

        // A save in the editor hands the teleprompter a new version of its script.
        openEditorByKey();
        // Set on the store directly. The editor's own text stays unchanged, so it closes without a
        // question.
        store()->setContent(kScript + QStringLiteral(" ok"));
        backToTheTeleprompter();
        QCOMPARE(time->elapsedSeconds(), elapsed);
        QCOMPARE(item("elapsedTime")->property("text").toString(), time->elapsedText());

        store()->setContent(kScript);
        store()->toHome();
        // Going back to the top is what starts the count again; the visits and the new text did
        // not.
        QCOMPARE(time->elapsedSeconds(), 0);
    }

    // As a killed run leaves it: the draft on disk, the page not yet open.
    void aDraftOnDiskIsOfferedWhenTheEditorOpens_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("restored") << true;
        QTest::newRow("discarded") << false;
    }

    void aDraftOnDiskIsOfferedWhenTheEditorOpens()
    {
        QFETCH(bool, restore);
        // Nine words, as the question must say: two in the heading and seven in the sentence, the
        // "#" not counted.
        const QString draft = QStringLiteral("# Old script\n\nWords from the run that was killed.\n");
        // Written while the editor is closed, as the page looks for a draft when it opens.
        m_ui.root->storage()->set(QStringLiteral("vellumora:editorDraft"),
                                  QJsonDocument(QJsonObject{{QStringLiteral("text"), draft}}).toJson(QJsonDocument::Compact));
        openEditorByKey();
        QObject *dialog = popup("draftRestoreDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(shownMessage(dialog), QStringLiteral("The editor was closed before this text was saved (9 words). Restore it?"));
        QTRY_VERIFY(item("draftRestore")->hasActiveFocus());
        // Until the question is answered, the page shows the script and not the draft.
        QCOMPARE(textArea()->property("text").toString(), kScript);
        click(item(restore ? "draftRestore" : "draftDiscard"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(textArea()->property("text").toString(), restore ? draft : kScript);
        // A restored draft differs from the script and counts as unsaved, so leaving asks about
        // it. After Discard there is nothing to ask, hence "restore" as the argument below.
        QCOMPARE(item("editorUnsavedMark")->isVisible(), restore);
        backToTheTeleprompter(restore);
        // Gone from the disk either way: the next visit offers nothing.
        openEditorByKey();
        // Answers come in call order: once this one is back, the page has heard of its draft.
        bool answered = false;
        m_ui.root->storage()->get(QStringLiteral("vellumora:editorDraft"), [&answered](std::optional<QByteArray> json) {
            // A failure here leaves the lambda before the flag is set, so the wait below fails
            // too.
            QVERIFY(!json);
            answered = true;
        });
        QTRY_VERIFY(answered);
        QVERIFY(!popup("draftRestoreDialog")->property("visible").toBool());
        backToTheTeleprompter();
    }

    // The question and the word count at a laptop's size, in English and German, for review.
    void picturesOfTheQuestions_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en-US";
        QTest::newRow("German") << "de-DE";
    }

    void picturesOfTheQuestions()
    {
        QFETCH(QString, language);
        // Skips before the language or the size is changed, so there is nothing to put back.
        if (qEnvironmentVariableIsEmpty("VELLUMORA_VIEW_SHOTS"))
            QSKIP("VELLUMORA_VIEW_SHOTS is not set");
        m_ui.root->i18nStore()->changeLanguage(language);
        m_ui.window->resize(800, 600);
        QTRY_COMPARE(m_ui.window->width(), 800);
        openEditorByKey();
        textArea()->forceActiveFocus();
        QTest::keyClick(m_ui.window, Qt::Key_X);
        // Gives transitions time to end, so the picture does not catch them halfway. The other
        // short waits before pictures are there for the same reason.
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("editor-word-count-%1-800").arg(language));
        click(item("editorClose"));
        QTRY_VERIFY(popup("unsavedChangesDialog")->property("opened").toBool());
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("editor-unsaved-%1-800").arg(language));
        click(item("unsavedDiscard"));
        teleprompterStarted();
        // Comes after the teleprompter has started, so the editor has gone and the next one to
        // open finds this draft.
        m_ui.root->storage()->set(QStringLiteral("vellumora:editorDraft"),
                                  QJsonDocument(QJsonObject{{QStringLiteral("text"), QStringLiteral("Draft words.")}}).toJson());
        openEditorByKey();
        QTRY_VERIFY(popup("draftRestoreDialog")->property("opened").toBool());
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("editor-draft-%1-800").arg(language));
        click(item("draftDiscard"));
        QTRY_VERIFY(!popup("draftRestoreDialog")->property("visible").toBool());
        backToTheTeleprompter();
        m_ui.root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
        m_ui.window->resize(1200, 800);
    }

    // What a cloud save asks: a file of that name is there; the file changed elsewhere; the
    // upload failed and the editor is being closed. Each question shows its own answers.
    void cloudSaveQuestions_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("title");
        // Listed in the order in which the test looks the buttons up by name, which need not be
        // their order on the screen.
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("replace, English") << "en-US"
                                          << "replace"
                                          << "Replace the file?" << QStringList{"Cancel", "Replace"};
        QTest::newRow("changed, English") << "en-US"
                                          << "changed"
                                          << "Changed elsewhere" << QStringList{"Cancel", "Save under another name"};
        QTest::newRow("unsent, English") << "en-US"
                                         << "unsent"
                                         << "Not saved to the cloud"
                                         << QStringList{"Cancel", "Discard", "Keep as local draft", "Save again"};
        QTest::newRow("replace, German") << "de-DE"
                                         << "replace"
                                         << "Datei ersetzen?" << QStringList{"Abbrechen", "Ersetzen"};
        QTest::newRow("changed, German") << "de-DE"
                                         << "changed"
                                         << "Anderswo geändert" << QStringList{"Abbrechen", "Unter anderem Namen speichern"};
        QTest::newRow("unsent, German") << "de-DE"
                                        << "unsent"
                                        << "Nicht in der Cloud gespeichert"
                                        << QStringList{"Abbrechen", "Verwerfen", "Als lokalen Entwurf behalten", "Erneut speichern"};
    }

    void cloudSaveQuestions()
    {
        QFETCH(QString, language);
        QFETCH(QString, question);
        QFETCH(QString, title);
        QFETCH(QStringList, answers);
        m_ui.root->i18nStore()->changeLanguage(language);
        m_ui.window->resize(800, 600);
        QTRY_COMPARE(m_ui.window->width(), 800);
        // Set before the file is opened; openEncoreFromDropbox() leaves this flag alone.
        m_dropbox.changedElsewhere = question == QLatin1String("changed");
        QObject *state = openEncoreFromDropbox();
        state->setProperty("workingCopy", QStringLiteral("# Encore\n\nOne more line.\n"));
        // Has to come after openEncoreFromDropbox(), which clears uploadFailure.
        if (question == QLatin1String("unsent"))
            m_dropbox.uploadFailure = QStringLiteral("upstream trouble");
        // Saving as "Encore" must run into the file already there, and the question must name it
        // as "Encore.md". The other two cases save to the file that is open.
        if (question == QLatin1String("replace"))
            QMetaObject::invokeMethod(state, "saveCloud", Q_ARG(QString, QStringLiteral("Encore")));
        else
            QMetaObject::invokeMethod(state, "saveInPlace");
        QTRY_VERIFY(!state->property("saving").toBool());

        QObject *dialog = popup(question == QLatin1String("unsent") ? "unsavedChangesDialog" : "saveQuestionDialog");
        if (question == QLatin1String("unsent")) {
            // A failed upload does not open this question by itself. It leaves a mark in the
            // state, and closing the editor then asks.
            QVERIFY(state->property("unsentUpload").toBool());
            QMetaObject::invokeMethod(state, "close");
        }
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), title);
        QVERIFY(!shownMessage(dialog).isEmpty());
        if (question != QLatin1String("unsent"))
            QVERIFY(shownMessage(dialog).contains(QLatin1String("Encore.md")));
        QStringList shownAnswers;
        QQuickItem *footer = dialog->property("footer").value<QQuickItem *>();
        // Both dialogs are covered by one list: names that the footer does not have give null, and
        // hidden buttons are left out. A button shown in the wrong case therefore makes the list
        // too long.
        for (const char *name :
             {"saveQuestionCancel", "saveQuestionAnswer", "unsavedCancel", "unsavedDiscard", "unsavedKeepDraft", "unsavedSave"}) {
            QQuickItem *button = UiHarness::findItem(footer, QString::fromLatin1(name));
            if (button && button->isVisible())
                shownAnswers.append(button->property("text").toString());
        }
        QCOMPARE(shownAnswers, answers);
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("editor-cloud-%1-%2-800").arg(question, language));

        // Leave without saving: Cancel, then the unsaved question's Discard.
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        leaveEncore();
    }

    // An upload shows how much has gone and offers Cancel, which the keyboard reaches.
    void theUploadShowsItsProgressAndCanBeCancelled_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("English") << "en-US"
                                 << "Uploading file... 42 %"
                                 << "Cancel";
        QTest::newRow("German") << "de-DE"
                                << "Datei wird hochgeladen … 42 %"
                                << "Abbrechen";
    }

    void theUploadShowsItsProgressAndCanBeCancelled()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, cancel);
        m_ui.root->i18nStore()->changeLanguage(language);
        m_ui.window->resize(800, 600);
        QTRY_COMPARE(m_ui.window->width(), 800);
        QObject *state = openEncoreFromDropbox();
        QVERIFY(state);
        state->setProperty("workingCopy", QStringLiteral("# Encore\n\nOne more line.\n"));
        // Held from here and not earlier, because opening the file above needs its answers.
        m_dropbox.holdAnswers = true;
        m_dropbox.cancelCalls = 0;
        QMetaObject::invokeMethod(state, "saveInPlace");
        QTRY_VERIFY(m_ui.root->cloudStore()->isUploading());
        QVERIFY(m_dropbox.uploadObserver);
        // The test plays the service and reports 420 of 1000 bytes, which the page must show as 42
        // % and as 0.42 on the bar.
        m_dropbox.uploadObserver(420, 1000);
        QTRY_COMPARE(item("cloudProgressText")->property("text").toString(), text);
        QQuickItem *cancelButton = item("cloudUploadCancel");
        QVERIFY(cancelButton->isVisible());
        QCOMPARE(cancelButton->property("text").toString(), cancel);
        QTRY_VERIFY(cancelButton->hasActiveFocus());
        QCOMPARE(item("cloudUploadProgress")->property("value").toDouble(), 0.42);
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("editor-cloud-upload-%1-800").arg(language));
        // Space presses the focused button, which proves that Cancel works without the mouse. The
        // service must be told exactly once.
        QTest::keyClick(m_ui.window, Qt::Key_Space);
        QCOMPARE(m_dropbox.cancelCalls, 1);
        // The cancel call alone does not end the upload; the answers held back must still arrive.
        // Holding is turned off first, so that calls made in reply are not held as well and the
        // loop comes to an end.
        m_dropbox.holdAnswers = false;
        while (!m_dropbox.held.isEmpty())
            m_dropbox.release();
        QTRY_VERIFY(!m_ui.root->cloudStore()->isUploading());
        QTRY_VERIFY(!state->property("saving").toBool());
        leaveEncore();
    }

    void theActionsMenuOpensTheEditorAndCloses()
    {
        focusWindow();
        click(item("moreButton"));
        QObject *menu = item("floatingToolbar")->property("actionsMenu").value<QObject *>();
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem *open = item("actionOpenEditor");
        QVERIFY(open->isVisible());
        // The old string form of the signal is needed because the menu is known here as a plain
        // QObject.
        QSignalSpy hiding(menu, SIGNAL(aboutToHide()));
        click(open);
        QTRY_VERIFY(editorPage());
        // One click must both open the editor and close the menu, and close it once.
        QCOMPARE(hiding.count(), 1);
        backToTheTeleprompter();
    }

    void theSheetsOpenAndCloseOnTheirBackdrop_data()
    {
        // The first column is the object name of the button, the second the name of the page
        // property that holds its sheet.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("open") << "editorOpen"
                              << "openSheet";
        QTest::newRow("save") << "editorSave"
                              << "saveSheet";
        QTest::newRow("options") << "editorOptions"
                                 << "optionsSheet";
    }

    void theSheetsOpenAndCloseOnTheirBackdrop()
    {
        QFETCH(QString, button);
        QFETCH(QString, sheet);
        // The first row opens the editor and the page then stays open, for the other rows and for
        // the test that follows.
        if (!editorPage())
            openEditorByKey();
        click(item(button.toLatin1().constData()));
        // Read from the page directly, as the local variable hides the helper of the same name.
        QObject *popup = editorPage()->property(sheet.toLatin1().constData()).value<QObject *>();
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("editor-sheet-") + sheet);
        // The options button must lead straight to the settings view inside its sheet.
        if (sheet == QLatin1String("optionsSheet")) {
            QVERIFY(popup->property("settingsViewShown").toBool());
            QVERIFY(item("sheetSettingsView")->isVisible());
        }
        // Half way across and 20 pixels from the top, a point that the sheet must leave free, so
        // the click lands on the backdrop.
        QTest::mouseClick(m_ui.window, Qt::LeftButton, {}, QPoint(m_ui.window->width() / 2, 20));
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

    void theSaveSheetOffersTheLocalCard()
    {
        // Relies on the editor left open by the test before; run alone, it would find no page.
        QObject *sheet = editorPage()->property("saveSheet").value<QObject *>();
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QQuickItem *card = item("localFileCard");
        QVERIFY(card);
        QCOMPARE(card->property("text").toString(), QStringLiteral("Save locally"));
        // Without an open file the suggestion is a fixed name; it is not taken from the heading
        // "Old script".
        QCOMPARE(editorPage()->property("pageState").value<QObject *>()->property("suggestedFileName").toString(),
                 QStringLiteral("script.md"));
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // Pictures of the editor and its toolbar at three widths, for review.
    // GTK matches file name patterns case by case: "Notes.MD" would stay hidden and refused.
    void everyOpenDialogShowsUpperCaseExtensions()
    {
        const auto checkDialogsOf = [](QQuickItem *page) {
            int dialogs = 0;
            // Goes through all child objects, not just the visible items. Those without name
            // filters give an empty list and are passed over.
            for (QObject *object : page->findChildren<QObject *>()) {
                const QStringList filters = object->property("nameFilters").toStringList();
                if (filters.isEmpty() || object->property("fileMode").toInt() == 2) // a save dialog names its own file
                    continue;
                ++dialogs;
                // "Text (*.md *.MD)" is cut into "Text", "*.md", "*.MD" and an empty string.
                // "*.md" then needs "*.MD" in the list, and "*.MD" is its own match. The filters
                // are joined first, so the upper-case form may stand in another filter of the same
                // dialog.
                const QStringList patterns = filters.join(QLatin1Char(' ')).split(QRegularExpression(QStringLiteral("[ ()]+")));
                for (const QString &pattern : patterns) {
                    if (pattern.startsWith(QLatin1String("*.")))
                        QVERIFY2(patterns.contains(pattern.toUpper()), qPrintable(filters.join(QLatin1Char(';'))));
                }
            }
            // Without this the check would pass on a page where no open dialog was found at all.
            QVERIFY(dialogs > 0);
        };
        // The tests before leave the editor open, and the teleprompter's dialogs are checked
        // first.
        if (editorPage())
            backToTheTeleprompter();
        QVERIFY(item("teleprompterPage"));
        checkDialogsOf(item("teleprompterPage"));
        openEditorByKey();
        checkDialogsOf(editorPage());
        backToTheTeleprompter();
    }

    void picturesOfTheEditor_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("narrow") << 340 << 800;
        QTest::newRow("phone") << 480 << 800;
        QTest::newRow("laptop") << 800 << 600;
        QTest::newRow("desktop") << 1200 << 800;
    }

    void picturesOfTheEditor()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        if (qEnvironmentVariableIsEmpty("VELLUMORA_VIEW_SHOTS"))
            QSKIP("VELLUMORA_VIEW_SHOTS is not set");
        // The page stays open from one size to the next, so the pictures show one page laid out
        // anew.
        if (!editorPage())
            openEditorByKey();
        m_ui.window->resize(width, height);
        QTRY_COMPARE(m_ui.window->width(), width);
        QTest::qWait(300);
        keepPicture(m_ui.window, QStringLiteral("editor-%1").arg(width));
        // Back to the usual size after each row, so the next one starts from the same window.
        m_ui.window->resize(1200, 800);
    }

    void cleanupTestCase()
    {
        // Released by hand to fix the order: the root first, then the bridge, while the fake
        // services still exist.
        m_ui.root.reset();
        m_ui.bridge.reset();
    }
};

// Supplies main(). The class with Q_OBJECT is declared in this .cpp, so the generated moc code has
// to be included below it.
VELLUMORA_VIEW_TEST_MAIN(TestEditorViews)

#include "test_editor_views.moc"
