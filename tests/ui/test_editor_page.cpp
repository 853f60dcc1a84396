/*
 * Drives an EditorPageState through the ways a script enters, changes in and leaves the editor:
 * opening and saving locally or in the cloud, keeping drafts, and asking before unsaved changes
 * are left. The page tests build an Editor fixture, which joins real stores in a temporary folder
 * to manual clocks, a fake host and fake cloud services. File and cloud work ends after the call
 * that starts it, so a test starts the work, waits for the working copy, the saving flag or a
 * message, and then compares the stores. The texts to keep apart are the working copy, the script
 * in TeleprompterStore and the contents of the file. Draft time moves only when a test advances
 * the manual scheduler.
 */
#include "editor/editor_page_state.h"
#include "core/quit_guard.h"
#include "editor/editor_draft.h"
#include "core/router.h"
#include "fakes/manual_frame_clock.h"
#include "fakes/manual_scheduler.h"
#include "fakes/fake_host_api.h"
#include "i18n/translator.h"
#include "storage/local_store.h"
#include "storage/storage.h"
#include "prompter/display_guard.h"
#include "ui/crash_record_fixture.h"
#include "core/notification.h"
#include "cloud/cloud_store.h"
#include "files/file_store.h"
#include "prompter/script_words.h"
#include "prompter/teleprompter_store.h"
#include "ui/fake_cloud_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora;
using namespace vellumora::ui;

namespace {
// The editor over real stores, a fake host with a stand-in for the browser, a temporary
// folder for the files it opens and saves, and two stand-in cloud providers.
struct Editor
{
    // The stores held by pointer are built in the body because they depend on steps before them:
    // the translator on the stored language, the draft and the teleprompter store on the storage,
    // and the page state on both of those.
    explicit Editor(const QString &script = {}) : local(dir.filePath(QStringLiteral("lang.db"))), router(Router::routeTable())
    {
        // The messages compared in the tests are English, so the language is stored before the
        // Translator is built over the same store.
        local.setItem(QStringLiteral("vellumora-language"), QStringLiteral("en-US"));
        translator = std::make_unique<Translator>(local, QString());
        storage = std::make_unique<Storage>(dir.path(), nullptr);
        draft = std::make_unique<EditorDraft>(*storage, scheduler);
        teleprompter = std::make_unique<TeleprompterStore>(*storage, guard, frames, [] { return 50.0; });
        // An empty argument skips setContent altogether, which gives the tests an editor that
        // starts with no script. Otherwise the script is in place before the page state starts.
        if (!script.isEmpty())
            teleprompter->setContent(script);
        // The handler reads browserWorks at the moment of the call, so a test may switch it after
        // building the fixture. The address is recorded before the answer is chosen, so a failed
        // opening is listed in openedUrls too.
        host.handlers["open_url"] = [this](const QJsonObject &arguments) {
            openedUrls.append(arguments.value(QStringLiteral("url")).toString());
            return browserWorks ? vellumora::fakes::HostAnswer::success()
                                : vellumora::fakes::HostAnswer::failure(QStringLiteral("no browser"));
        };
        // The route is set to /edit up front so that a test can tell a page that closed, which
        // ends at /, from one that stayed open.
        router.navigate(QStringLiteral("/edit"));
        state = std::make_unique<EditorPageState>(services(*teleprompter, *draft));
        state->start();
    }

    // Takes the store and the draft as arguments so that a test can play a second run: a new
    // TeleprompterStore and EditorDraft over the same storage, files, router and cloud. The braces
    // fill Services by position, so their order has to follow its declaration.
    EditorPageState::Services services(TeleprompterStore &store, EditorDraft &kept)
    {
        return {store, files, router, *translator, notification, host, cloud, kept, quitGuard};
    }

    // A file that cannot be opened yields a null string, which QString compares as equal to an
    // empty one. The text is decoded as UTF-8.
    QString readFile(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The draft as the disk holds it, once every write so far has landed.
    std::optional<QString> storedDraft() const
    {
        storage->flush();
        std::optional<QString> text;
        bool answered = false;
        // The answer comes through a callback, so answered records its arrival separately from
        // text: a key without a value also answers, and leaves text unset.
        storage->get(QString::fromLatin1(EditorDraft::kStorageKey), [&](std::optional<QByteArray> json) {
            if (json)
                text = QJsonDocument::fromJson(*json).object().value(QStringLiteral("text")).toString();
            answered = true;
        });
        // Waiting this way keeps the event loop running so the callback can be delivered. The
        // result is nullopt both for a key with no value and for a read that has not answered
        // within 5 seconds.
        return QTest::qWaitFor([&answered] { return answered; }, 5000) ? text : std::nullopt;
    }

    // Returns the full path for a test to open, or an empty string when the file cannot be
    // created. The file is closed as the function returns, so its bytes are written out before a
    // test reads them. QFile makes no folders, so a name with a subfolder needs that folder to
    // exist.
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return file.fileName();
    }

    // Makes the provider active and lists one of its folders, as the explorer would.
    bool openCloudFolder(const QString &provider, const QString &path)
    {
        (provider == QLatin1String("dropbox") ? dropbox : googledrive).connected = true;
        bool done = false;
        // loadFiles takes no provider, so the listing begins only once the switch has been
        // answered. A failed switch sets done as well, which ends the wait at once instead of
        // letting it run to its limit.
        cloud.setActiveProvider(provider, [this, path, &done](const Outcome<void> &active) {
            if (!active.ok()) {
                done = true;
                return;
            }
            cloud.loadFiles(path, std::nullopt, [&done](const Outcome<void> &) { done = true; });
        });
        // The end of the listing alone does not count as success; the store must also report the
        // requested path as its current one.
        return QTest::qWaitFor([&done] { return done; }, 5000) && cloud.currentPath() == path;
    }

    // The message of the notification on show, or empty.
    QString shown() const { return notification.current() ? notification.current()->message : QString(); }

    // Members are built in this order and destroyed in reverse. The folder comes first, so it
    // exists before the stores ask for paths in it and is removed after they are gone. The page
    // state comes last, so it is destroyed before the stores and services it was given.
    QTemporaryDir dir;
    LocalStore local;
    // aHeldBackScriptOpensInTheEditor builds a second guard from the same file name, so the two
    // must stay equal for it to find the same record.
    DisplayGuard guard{local, dir.filePath(QStringLiteral("crash-record"))};
    Router router;
    std::unique_ptr<Translator> translator;
    ManualFrameClock frames;
    // The draft and the notification share this scheduler: advancing it for one moves time for the
    // other.
    ManualScheduler scheduler;
    Notification notification{scheduler};
    FileStore files{nullptr};
    vellumora::fakes::FakeHostApi host;
    FakeCloudService dropbox{QStringLiteral("dropbox"), QStringLiteral("Dropbox"), QStringLiteral("dropbox")};
    FakeCloudService googledrive{QStringLiteral("googledrive"), QStringLiteral("Google Drive"), QStringLiteral("google-drive")};
    // Switching providers and listing need none of the sign-in's dependencies.
    CloudStore cloud{{&dropbox, &googledrive}, local, {}};
    QStringList openedUrls;
    bool browserWorks = true;
    QuitGuard quitGuard;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<EditorDraft> draft;
    std::unique_ptr<TeleprompterStore> teleprompter;
    std::unique_ptr<EditorPageState> state;
};

// Compared character for character with what the editor shows when there is no usable script, so a
// change to that text in the editor has to be made here too.
const QString kDefaultText = QStringLiteral("# My Script\n\nWrite your content here...");
} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without the ending runs once for each row, taking its values with QFETCH. The
// tests keep their state in local variables, so none relies on another having run.
class TestEditorPage : public QObject
{
    Q_OBJECT
private slots:
    void theWorkingCopyStartsFromAScriptThatIsNotBlank_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("workingCopy");
        QTest::newRow("no script") << QString() << kDefaultText;
        // This text is not empty, so the fixture does hand it to setContent. It holds only spaces,
        // a tab and line feeds, and the editor is expected to treat it like no script at all.
        QTest::newRow("blank script") << QStringLiteral("  \n\t\n") << kDefaultText;
        QTest::newRow("a script") << QStringLiteral("# Talk\n\nHello") << QStringLiteral("# Talk\n\nHello");
    }

    void theWorkingCopyStartsFromAScriptThatIsNotBlank()
    {
        QFETCH(QString, script);
        QFETCH(QString, workingCopy);
        Editor editor(script);
        QTRY_COMPARE(editor.state->workingCopy(), workingCopy);
    }

    // The editor as the first page: the script is still in storage only.
    void openedFirstItReadsTheStoredScript()
    {
        Editor first(QStringLiteral("# Stored"));
        // The fixture's own store already holds the script in memory. The flush brings it to
        // storage, the one place from which the fresh store below can get it.
        first.storage->flush();
        TeleprompterStore fresh(*first.storage, first.guard, first.frames, [] { return 50.0; });
        EditorPageState state(first.services(fresh, *first.draft));
        state.start();
        // Nothing has run the event loop since start, so the stored script has not been delivered
        // yet and the default text stands in for it. The waiting comparison that follows lets the
        // read finish and replace it.
        QCOMPARE(state.workingCopy(), kDefaultText);
        QTRY_COMPARE(state.workingCopy(), QStringLiteral("# Stored"));
    }

    // The stored script stopped the last run while being shown: the editor is the way back
    // to it, whether it opens first or after the page has shown the sample instead.
    void aHeldBackScriptOpensInTheEditor()
    {
        Editor crashed(QStringLiteral("# Crashes"));
        crashed.storage->flush();
        // The crashed run's mark is still there when the next run starts, and its crash recorded.
        QVERIFY(
            leaveCrashRecord(crashed.dir.filePath(QStringLiteral("crash-record")), DisplayGuard::fingerprint(QStringLiteral("# Crashes"))));
        // Made only after the record is on disk, as a new run would find it. The record carries
        // the fingerprint of the same text that is stored, which ties the crash to this script.
        DisplayGuard nextRun(crashed.local, crashed.dir.filePath(QStringLiteral("crash-record")));
        TeleprompterStore fresh(*crashed.storage, nextRun, crashed.frames, [] { return 50.0; });
        EditorPageState state(crashed.services(fresh, *crashed.draft));
        state.start();
        QTRY_COMPARE(state.workingCopy(), QStringLiteral("# Crashes"));
        // The editor has the text while the store stays empty: the script is held back from being
        // shown, yet its words can still be reached and mended.
        QVERIFY(fresh.contentRaw().isEmpty());

        bool shown = false;
        // The sample goes into the store only because the store is empty. The callback tells when
        // that has happened, so the checks below do not run too early.
        fresh.showSampleWhenEmpty(QStringLiteral("en-US"), QStringLiteral("# Welcome"), [&shown] { shown = true; });
        QTRY_VERIFY(shown);
        QVERIFY(fresh.contentRaw().startsWith(QLatin1String("# Sample")));
        // A change in the store otherwise replaces the working copy, as
        // aScriptChangedElsewhereReplacesTheWorkingCopy shows. The sample must not, or the
        // held-back script would disappear from the editor.
        QCOMPARE(state.workingCopy(), QStringLiteral("# Crashes"));
    }

    void editsAndNewLeaveTheScriptAlone()
    {
        Editor editor(QStringLiteral("# Old"));
        // Sets a current file first, so that the later check that New leaves none has something to
        // clear.
        editor.files.setFileHandle(QString(), QStringLiteral("old.md"));
        QSignalSpy focus(editor.state.get(), &EditorPageState::focusRequested);
        editor.state->setWorkingCopy(QStringLiteral("# Edited"));
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# Old"));
        editor.state->newFile();
        QCOMPARE(editor.state->askingFor(), EditorPageState::Action::New);
        // The answer also carries out the action that was waiting: the working copy is emptied,
        // the current file dropped and the focus requested once.
        editor.state->discardChanges();
        QVERIFY(editor.state->workingCopy().isEmpty());
        QVERIFY(!editor.files.hasCurrentFile());
        QCOMPARE(focus.count(), 1);
        // After New the empty working copy counts as unchanged, although the script is still #
        // Old. Closing therefore leaves for / with no question, and the old script survives.
        editor.state->close();
        QCOMPARE(editor.router.currentPath(), QStringLiteral("/"));
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# Old"));
    }

    // Every way of leaving the working copy, with and without changes, and every answer.
    void changesAreAskedAboutBeforeTheyAreLeft_data()
    {
        QTest::addColumn<EditorPageState::Action>("action");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("goesOn");
        const QList<std::pair<const char *, EditorPageState::Action>> actions{{"close", EditorPageState::Action::Close},
                                                                              {"new", EditorPageState::Action::New},
                                                                              {"open", EditorPageState::Action::Open},
                                                                              {"quit", EditorPageState::Action::Quit}};
        // Four actions with four rows each give sixteen runs.
        for (const auto &[name, action] : actions) {
            // Without changes there is no question and so no answer to give. The row leaves the
            // answer empty and expects the action to go on at once.
            QTest::addRow("%s, unchanged", name) << action << false << QString() << true;
            QTest::addRow("%s, save", name) << action << true << "save" << true;
            QTest::addRow("%s, discard", name) << action << true << "discard" << true;
            QTest::addRow("%s, cancel", name) << action << true << "cancel" << false;
        }
    }

    void changesAreAskedAboutBeforeTheyAreLeft()
    {
        QFETCH(EditorPageState::Action, action);
        QFETCH(bool, edited);
        QFETCH(QString, answer);
        QFETCH(bool, goesOn);
        Editor editor(QStringLiteral("# Old"));
        const QString path = editor.writeFile(QStringLiteral("talk.md"), "# Talk\n");
        editor.state->openLocal(QUrl::fromLocalFile(path));
        QTRY_COMPARE(editor.state->workingCopy(), QStringLiteral("# Talk\n"));
        // Opening makes the file's text both the script and the working copy, so nothing counts as
        // changed until the edit below.
        QVERIFY(!editor.state->changed());
        const QString edit = QStringLiteral("# Talk\n\nA line typed just now.\n");
        if (edited)
            editor.state->setWorkingCopy(edit);
        QCOMPARE(editor.state->changed(), edited);

        // The spies are attached before the action, since an unchanged working copy lets it go on,
        // and send its signal, within the call itself.
        QSignalSpy opened(editor.state.get(), &EditorPageState::openRequested);
        QSignalSpy quit(&editor.quitGuard, &QuitGuard::quitConfirmed);
        bool quitAtOnce = false;
        switch (action) {
        case EditorPageState::Action::Close:
            editor.state->close();
            break;
        case EditorPageState::Action::New:
            editor.state->newFile();
            break;
        case EditorPageState::Action::Open:
            editor.state->openFile();
            break;
        // Stands for Quit, which can go on in two ways. With nothing to ask about, mayQuit returns
        // true and no quitConfirmed is sent; otherwise it returns false and the signal comes after
        // the answer. quitAtOnce keeps the first result so that wentOn can accept either.
        default:
            quitAtOnce = editor.quitGuard.mayQuit();
            break;
        }
        // Looks for the visible trace of the chosen action. It captures by reference and can be
        // asked repeatedly: before the answer, when it must be true only for an unchanged copy,
        // and after it.
        const auto wentOn = [&] {
            switch (action) {
            case EditorPageState::Action::Close:
                return editor.router.currentPath() == QLatin1String("/");
            case EditorPageState::Action::New:
                return editor.state->workingCopy().isEmpty() && !editor.files.hasCurrentFile();
            case EditorPageState::Action::Open:
                return opened.count() == 1;
            default:
                return quitAtOnce || quit.count() == 1;
            }
        };
        // For the row "close, save" the question is Close and the route is still /edit. For
        // "close, unchanged" there is no question and the route is already /.
        QCOMPARE(editor.state->askingFor(), edited ? action : EditorPageState::Action::None);
        QCOMPARE(wentOn(), !edited);

        // The unchanged rows carry an empty answer and so call none of the three.
        if (answer == QLatin1String("save"))
            editor.state->saveChanges();
        else if (answer == QLatin1String("discard"))
            editor.state->discardChanges();
        else if (answer == QLatin1String("cancel"))
            editor.state->keepEditing();
        // The question is gone as soon as it is answered, even for Save, where the action itself
        // follows only once the file is written. That is why going on is waited for below, while
        // staying is checked directly.
        QCOMPARE(editor.state->askingFor(), EditorPageState::Action::None);
        if (goesOn)
            QTRY_VERIFY(wentOn());
        else
            QVERIFY(!wentOn());
        // Saved in place, into the file it came from; otherwise the file is as it was.
        QCOMPARE(editor.readFile(path), answer == QLatin1String("save") ? edit : QStringLiteral("# Talk\n"));
        if (answer == QLatin1String("cancel"))
            QCOMPARE(editor.state->workingCopy(), edit);
        // The signal belongs to a quit that had to ask first and was then allowed. A quit with
        // nothing changed was already permitted by the return value, so the count stays 0.
        QCOMPARE(quit.count(), edited && action == EditorPageState::Action::Quit && goesOn ? 1 : 0);
    }

    // A script without a file: Save asks where, and leaves only once it is saved there.
    void savingChangesWithoutAFileAsksWhere_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("a place chosen") << "speech.md" << true;
        QTest::newRow("the dialog cancelled") << QString() << false;
        // Neither missing nor dir exists in the temporary folder, so the file cannot be created
        // there.
        QTest::newRow("the place cannot be written") << "missing/dir/speech.md" << false;
    }

    void savingChangesWithoutAFileAsksWhere()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, goesOn);
        Editor editor(QStringLiteral("# Old"));
        editor.state->setWorkingCopy(QStringLiteral("# Old\n\nMore.\n"));
        QSignalSpy saveAs(editor.state.get(), &EditorPageState::saveAsRequested);
        editor.state->close();
        // With no current file there is nowhere to write, so this asks for a place through
        // saveAsRequested instead of saving. The test plays the dialog: saveLocal for a chosen
        // place, keepEditing for a cancelled one.
        editor.state->saveChanges();
        QCOMPARE(saveAs.count(), 1);
        // The question is over while the dialog is open, but the wish to close is remembered: a
        // save that succeeds goes on to / without a further call.
        QCOMPARE(editor.state->askingFor(), EditorPageState::Action::None);
        if (chosen.isEmpty())
            editor.state->keepEditing();
        else
            editor.state->saveLocal(QUrl::fromLocalFile(editor.dir.filePath(chosen)));
        // Holds at once after a cancelled dialog, as no save was started.
        QTRY_VERIFY(!editor.state->saving());
        if (goesOn) {
            QTRY_COMPARE(editor.router.currentPath(), QStringLiteral("/"));
            QCOMPARE(editor.readFile(editor.dir.filePath(chosen)), QStringLiteral("# Old\n\nMore.\n"));
            return;
        }
        if (!chosen.isEmpty())
            QTRY_COMPARE(editor.shown(), QStringLiteral("Could not save the file."));
        QCOMPARE(editor.router.currentPath(), QStringLiteral("/edit"));
        // Neither a cancelled dialog nor a failed write may mark the text as saved; otherwise the
        // next way out would drop it without a question.
        QVERIFY(editor.state->changed());
        // Leaving later asks again and goes where asked, not where the first question led.
        editor.state->newFile();
        QCOMPARE(editor.state->askingFor(), EditorPageState::Action::New);
    }

    // Words typed while the save ran are not in the file: the question comes again.
    void wordsTypedWhileSavingAreAskedAboutAgain()
    {
        Editor editor(QStringLiteral("# Old"));
        const QString path = editor.writeFile(QStringLiteral("talk.md"), "# Talk\n");
        editor.state->openLocal(QUrl::fromLocalFile(path));
        QTRY_COMPARE(editor.state->workingCopy(), QStringLiteral("# Talk\n"));
        editor.state->setWorkingCopy(QStringLiteral("# Talk\nOne"));
        editor.state->close();
        editor.state->saveChanges();
        // The event loop has not run since saveChanges, so the save is still open and the next
        // edit is certain to fall within it.
        QVERIFY(editor.state->saving());
        // The save took the text ending in "One", while the working copy now ends in "One two".
        // When the save ends the copy still differs from what was saved, so the close is not
        // carried out and its question returns.
        editor.state->setWorkingCopy(QStringLiteral("# Talk\nOne two"));
        QTRY_COMPARE(editor.state->askingFor(), EditorPageState::Action::Close);
        QCOMPARE(editor.readFile(path), QStringLiteral("# Talk\nOne"));
        QCOMPARE(editor.state->workingCopy(), QStringLiteral("# Talk\nOne two"));
        QCOMPARE(editor.router.currentPath(), QStringLiteral("/edit"));
    }

    // Ctrl+S: into the file the script came from, where that can be done without asking.
    void savingInPlaceWritesWhereTheScriptCameFrom_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("a local file") << "local" << true;
        QTest::newRow("a Dropbox file") << "dropbox" << true;
        QTest::newRow("a Google Drive file") << "googledrive" << true;
        // The script was set directly and has no file behind it, so saveInPlace must answer false
        // and save nothing.
        QTest::newRow("no file") << "none" << false;
    }

    void savingInPlaceWritesWhereTheScriptCameFrom()
    {
        QFETCH(QString, origin);
        QFETCH(bool, inPlace);
        Editor editor(QStringLiteral("# Old"));
        const QString path = editor.writeFile(QStringLiteral("talk.md"), "# Talk\n");
        if (origin == QLatin1String("local")) {
            editor.state->openLocal(QUrl::fromLocalFile(path));
        } else if (origin != QLatin1String("none")) {
            const bool dropbox = origin == QLatin1String("dropbox");
            QVERIFY(editor.openCloudFolder(origin, dropbox ? QStringLiteral("/talks") : QStringLiteral("root")));
            // The Dropbox file is known by its path and the Google Drive one by an id, so this one
            // value serves as the id, the path and the key of the stored contents.
            const QString cloudPath = dropbox ? QStringLiteral("/talks/talk.md") : QStringLiteral("1AbC");
            (dropbox ? editor.dropbox : editor.googledrive).contents.insert(cloudPath, QStringLiteral("# Talk\n"));
            editor.state->openCloud({{"id", cloudPath}, {"name", "talk.md"}, {"path", cloudPath}});
        }
        if (origin != QLatin1String("none"))
            QTRY_COMPARE(editor.state->workingCopy(), QStringLiteral("# Talk\n"));
        editor.state->setWorkingCopy(QStringLiteral("# Talk\n\nMended.\n"));
        // The return value says at once whether there is a file to write to. The write itself is
        // over only when saving turns false.
        QCOMPARE(editor.state->saveInPlace(), inPlace);
        QTRY_VERIFY(!editor.state->saving());
        QCOMPARE(editor.state->changed(), !inPlace);
        // A successful save makes the working copy the script. In the row without a file nothing
        // was opened or saved, so the script is still # Old.
        QCOMPARE(editor.teleprompter->contentRaw(), inPlace                           ? QStringLiteral("# Talk\n\nMended.\n")
                                                    : origin == QLatin1String("none") ? QStringLiteral("# Old")
                                                                                      : QStringLiteral("# Talk\n"));
        // talk.md is written to disk for all rows but opened from there only in the local one. The
        // cloud rows must leave it alone, although their file has the same name.
        QCOMPARE(editor.readFile(path),
                 origin == QLatin1String("local") ? QStringLiteral("# Talk\n\nMended.\n") : QStringLiteral("# Talk\n"));
        // The opened file is updated, never a second one made beside it.
        const bool cloud = origin == QLatin1String("dropbox") || origin == QLatin1String("googledrive");
        // The rows "local" and "none" end up with Google Drive here, and expect to find no upload
        // in it.
        FakeCloudService &service = origin == QLatin1String("dropbox") ? editor.dropbox : editor.googledrive;
        QCOMPARE(service.calls.filter(QStringLiteral("upload")),
                 cloud ? QStringList{QStringLiteral("upload ") + (origin == QLatin1String("dropbox") ? "/talks/talk.md" : "1AbC")}
                       : QStringList());
        QCOMPARE(service.writes, cloud ? QList<CloudWrite::Mode>{CloudWrite::Mode::Update} : QList<CloudWrite::Mode>());
    }

    void saveAsStartsInTheScriptsFolder()
    {
        Editor editor(QStringLiteral("# Old"));
        // Without a current file the dialog starts in the user's documents folder.
        QCOMPARE(editor.state->scriptFolder(), QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
        // writeFile makes no folders, so talks has to exist before keynote.md is written into it.
        QVERIFY(QDir(editor.dir.path()).mkpath(QStringLiteral("talks")));
        const QString path = editor.writeFile(QStringLiteral("talks/keynote.md"), "# Keynote\n");
        editor.state->openLocal(QUrl::fromLocalFile(path));
        QTRY_COMPARE(editor.state->scriptFolder(), QUrl::fromLocalFile(editor.dir.filePath(QStringLiteral("talks"))));
        // The suggested name is worked out by this call from the current file, so it comes before
        // the name is read.
        editor.state->prepareSave();
        QCOMPARE(editor.state->suggestedFileName(), QStringLiteral("keynote.md"));
    }

    void theDraftIsWrittenOnceTypingStops()
    {
        Editor editor(QStringLiteral("# Old"));
        editor.state->setWorkingCopy(QStringLiteral("# Old\nA"));
        // Each edit starts the wait again. The second edit comes at kDelayMs - 1, and after
        // another kDelayMs - 1 the first edit's wait would long be over, yet no draft may be
        // stored. The single step after that completes the wait of the second edit and writes its
        // text.
        editor.scheduler.advance(EditorDraft::kDelayMs - 1);
        editor.state->setWorkingCopy(QStringLiteral("# Old\nAB"));
        editor.scheduler.advance(EditorDraft::kDelayMs - 1);
        QCOMPARE(editor.storedDraft(), std::nullopt);
        editor.scheduler.advance(1);
        QCOMPARE(editor.storedDraft(), QStringLiteral("# Old\nAB"));
        // Back to the text as loaded: nothing is left to lose.
        editor.state->setWorkingCopy(QStringLiteral("# Old"));
        // The stored draft goes without the scheduler being advanced, and with nothing pending no
        // late write can bring it back.
        QCOMPARE(editor.storedDraft(), std::nullopt);
        QCOMPARE(editor.scheduler.pending(), std::size_t(0));

        // The program ending before the wait is over still keeps the last words typed.
        editor.state->setWorkingCopy(QStringLiteral("# Old\nABC"));
        // Writes without waiting for the delay and ends the pending wait, as the count of zero
        // below shows.
        editor.draft->writeNow();
        QCOMPARE(editor.storedDraft(), QStringLiteral("# Old\nABC"));
        QCOMPARE(editor.scheduler.pending(), std::size_t(0));
    }

    // The run is killed with a draft on disk; the next run's editor offers it back.
    void aDraftLeftByAKilledRunIsOfferedBack_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("restored") << true;
        QTest::newRow("discarded") << false;
    }

    void aDraftLeftByAKilledRunIsOfferedBack()
    {
        QFETCH(bool, restore);
        Editor killed(QStringLiteral("# Old"));
        const QString path = killed.writeFile(QStringLiteral("talk.md"), "# Talk\n");
        killed.state->openLocal(QUrl::fromLocalFile(path));
        QTRY_COMPARE(killed.state->workingCopy(), QStringLiteral("# Talk\n"));
        const QString typed = QStringLiteral("# Talk\n\nFour words never saved.\n");
        killed.state->setWorkingCopy(typed);
        // Advancing by the whole delay writes the draft, and the flush brings it to disk, so it is
        // there when the run ends with no chance to save anything more.
        killed.scheduler.advance(EditorDraft::kDelayMs);
        killed.storage->flush();

        // The next run: the stored script, no current file, a draft store of its own.
        killed.files.createNew();
        TeleprompterStore fresh(*killed.storage, killed.guard, killed.frames, [] { return 50.0; });
        EditorDraft nextDraft(*killed.storage, killed.scheduler);
        EditorPageState next(killed.services(fresh, nextDraft));
        next.start();
        QTRY_VERIFY(next.draftOffered());
        // The draft is only offered. Until it is accepted, the working copy is the stored script,
        // which is the text of talk.md since opening the file made it so.
        QCOMPARE(next.workingCopy(), QStringLiteral("# Talk\n"));
        // Talk, Four, words, never and saved make 5; the heading mark is not a word.
        QCOMPARE(next.draftWordCount(), 5);
        if (!restore) {
            next.discardDraft();
            QVERIFY(!next.draftOffered());
            QCOMPARE(next.workingCopy(), QStringLiteral("# Talk\n"));
            // Reads the storage that both runs share, so it shows that the second run's discard
            // removed the first run's draft.
            QCOMPARE(killed.storedDraft(), std::nullopt);
            return;
        }
        next.restoreDraft();
        QVERIFY(!next.draftOffered());
        QCOMPARE(next.workingCopy(), typed);
        // The script is still the text as opened, so the restored words count as unsaved and would
        // be asked about before leaving.
        QVERIFY(next.changed());
        // It still knows its file: saving writes there, and the draft is gone.
        QCOMPARE(killed.files.currentFileHandle(), path);
        QVERIFY(next.saveInPlace());
        QTRY_VERIFY(!next.saving());
        QCOMPARE(killed.readFile(path), typed);
        QCOMPARE(killed.storedDraft(), std::nullopt);
    }

    void wordsAreCountedAsTheyAreRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("words");
        QTest::newRow("nothing") << QString() << 0;
        QTest::newRow("plain words") << "Good evening, everyone." << 3;
        // Title, Bold, and, this and quoted make 5. The heading mark, the list dash, the emphasis
        // marks, the rule and the quote mark add nothing.
        QTest::newRow("markup is not read") << "# Title\n\n- **Bold** and _this_\n\n---\n> quoted" << 5;
        // See, the, site and now make 4: a link counts by its visible text, and tags are dropped.
        QTest::newRow("a link's target and tags") << "See [the site](https://example.com/a/b) <b>now</b>." << 4;
        // Words are parted by spaces and not by punctuation: "Don't", "stop:", "2-3" and
        // "times,again" make 4.
        QTest::newRow("joined by punctuation") << "Don't stop: 2-3 times,again" << 4;
        // Grüß, Gott, qué and tal are four, and the two Chinese characters, with no space between
        // them, count as one more.
        QTest::newRow("other scripts") << "Grüß Gott, ¿qué tal? 你好" << 5;
    }

    void wordsAreCountedAsTheyAreRead()
    {
        QFETCH(QString, text);
        QFETCH(int, words);
        QCOMPARE(ScriptWords::count(text), words);
    }

    void theEditorCountsTheWorkingCopy()
    {
        Editor editor;
        QStringList words;
        for (int i = 0; i < 930; ++i)
            words.append(QStringLiteral("word"));
        editor.state->setWorkingCopy(words.join(QLatin1Char(' ')));
        // The same word repeated counts each time it occurs.
        QCOMPARE(editor.state->wordCount(), 930);
        editor.state->setWorkingCopy(QString());
        QCOMPARE(editor.state->wordCount(), 0);
    }

    void aScriptChangedElsewhereReplacesTheWorkingCopy()
    {
        Editor editor(QStringLiteral("# Old"));
        editor.state->setWorkingCopy(QStringLiteral("# Typing"));
        // A new script in the store takes the place of the working copy at once and without a
        // question, even over words that were not saved.
        editor.teleprompter->setContent(QStringLiteral("# From a file"));
        QCOMPARE(editor.state->workingCopy(), QStringLiteral("# From a file"));
    }

    void openingReadsTheFileAsItIsAndMakesItTheScript()
    {
        Editor editor(QStringLiteral("# Old"));
        // The import dialog would clean this; the editor shows what the file holds.
        const QByteArray text("# Talk\n<script>alert(1)</script>\n");
        const QString path = editor.writeFile(QStringLiteral("talk.txt"), text);
        editor.state->openLocal(QUrl::fromLocalFile(path));
        QTRY_COMPARE(editor.state->workingCopy(), QString::fromUtf8(text));
        QCOMPARE(editor.teleprompter->contentRaw(), QString::fromUtf8(text));
        QCOMPARE(editor.files.currentFileName(), QStringLiteral("talk.txt"));
        QCOMPARE(editor.shown(), QStringLiteral("File loaded successfully"));
        // The suggestion follows the opened file and keeps its .txt ending, where an editor
        // without a file offers script.md.
        editor.state->prepareSave();
        QCOMPARE(editor.state->suggestedFileName(), QStringLiteral("talk.txt"));
    }

    void aFileThatCannotBeReadChangesNothing()
    {
        Editor editor(QStringLiteral("# Old"));
        // The working copy and the script are given different texts, so the checks below would
        // show which of them a failed opening had touched.
        editor.state->setWorkingCopy(QStringLiteral("# Typing"));
        editor.state->openLocal(QUrl::fromLocalFile(editor.dir.filePath(QStringLiteral("gone.md"))));
        // The message marks the end of the failed read. Checking the texts before it arrived would
        // prove nothing, as the read could still be under way.
        QTRY_COMPARE(editor.shown(), QStringLiteral("Could not read the file."));
        QCOMPARE(editor.state->workingCopy(), QStringLiteral("# Typing"));
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# Old"));
    }

    void aNewScriptIsOfferedAsScriptMd()
    {
        Editor editor;
        editor.state->prepareSave();
        QCOMPARE(editor.state->suggestedFileName(), QStringLiteral("script.md"));
    }

    void savingWritesTheWorkingCopyThenMakesItTheScript()
    {
        Editor editor(QStringLiteral("# Old"));
        // The characters outside ASCII show that the file is written as UTF-8, since it is decoded
        // that way below.
        editor.state->setWorkingCopy(QStringLiteral("# New words\n¿Qué?\n"));
        const QString path = editor.dir.filePath(QStringLiteral("speech.md"));
        QSignalSpy saving(editor.state.get(), &EditorPageState::savingChanged);
        editor.state->saveLocal(QUrl::fromLocalFile(path));
        QVERIFY(editor.state->saving());
        // A second press while the first save runs does nothing.
        editor.state->saveLocal(QUrl::fromLocalFile(editor.dir.filePath(QStringLiteral("other.md"))));
        QTRY_VERIFY(!editor.state->saving());
        // One change when the save starts and one when it ends. The ignored second call adds none.
        QCOMPARE(saving.count(), 2);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()), QStringLiteral("# New words\n¿Qué?\n"));
        QVERIFY(!QFile::exists(editor.dir.filePath(QStringLiteral("other.md"))));
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# New words\n¿Qué?\n"));
        QCOMPARE(editor.files.currentFileName(), QStringLiteral("speech.md"));
        QCOMPARE(editor.shown(), QStringLiteral("File saved successfully"));
    }

    void aFailedSaveKeepsTheScript()
    {
        Editor editor(QStringLiteral("# Old"));
        editor.state->setWorkingCopy(QStringLiteral("# New"));
        editor.state->saveLocal(QUrl::fromLocalFile(editor.dir.filePath(QStringLiteral("missing/dir/x.md"))));
        QTRY_COMPARE(editor.shown(), QStringLiteral("Could not save the file."));
        // Checked without waiting: by the time the failure is on show, the save must be over and a
        // new one possible.
        QVERIFY(!editor.state->saving());
        // The script changes only after a successful write. Here it stays # Old, while the new
        // words remain in the working copy for another try.
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# Old"));
        QCOMPARE(editor.state->workingCopy(), QStringLiteral("# New"));
    }

    void aCloudFileOpensAsTheScript()
    {
        Editor editor(QStringLiteral("# Old"));
        // Listing a folder also makes Dropbox the active provider. The file passed to openCloud
        // names no provider, so the active one is used.
        QVERIFY(editor.openCloudFolder(QStringLiteral("dropbox"), QStringLiteral("/talks")));
        editor.dropbox.contents.insert(QStringLiteral("/talks/keynote.md"), QStringLiteral("# Keynote\n\nHello <b>all</b>"));
        // The name has a capital letter while the id and path do not, so the checks below can tell
        // which value became the file's name and which its handle.
        const QVariantMap file{{"id", "/talks/keynote.md"}, {"name", "Keynote.md"}, {"path", "/talks/keynote.md"}, {"isFolder", false}};
        editor.state->openCloud(file);
        QTRY_COMPARE(editor.state->workingCopy(), QStringLiteral("# Keynote\n\nHello <b>all</b>"));
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# Keynote\n\nHello <b>all</b>"));
        QCOMPARE(editor.files.currentFileName(), QStringLiteral("Keynote.md"));
        QCOMPARE(editor.files.currentFileHandle(), QStringLiteral("/talks/keynote.md"));
        QCOMPARE(editor.files.currentFileProvider(), QStringLiteral("dropbox"));
        QCOMPARE(editor.cloud.lastCloudFileName(), QStringLiteral("Keynote.md"));
        QCOMPARE(editor.shown(), QStringLiteral("File loaded successfully"));
    }

    void aFailedCloudOpenChangesNothing_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("download fails") << true;
        // The expected message is the same as for a failed download, and again nothing is
        // replaced.
        QTest::newRow("no provider active") << false;
    }

    void aFailedCloudOpenChangesNothing()
    {
        QFETCH(bool, active);
        Editor editor(QStringLiteral("# Old"));
        if (active)
            QVERIFY(editor.openCloudFolder(QStringLiteral("googledrive"), QStringLiteral("root")));
        editor.googledrive.downloadFailure = QStringLiteral("Google Drive: file not found");
        // QtTest fails a test when a message announced here never arrives, so it is announced only
        // for the row in which a download is tried. It has to be announced before the warning is
        // logged.
        if (active)
            QTest::ignoreMessage(QtWarningMsg, "Error downloading file: Google Drive: file not found");
        editor.state->setWorkingCopy(QStringLiteral("# Typing"));
        editor.state->openCloud({{"id", "1AbC"}, {"name", "talk.md"}, {"path", "1AbC"}});
        QTRY_COMPARE(editor.shown(), QStringLiteral("Failed to download file."));
        QCOMPARE(editor.state->workingCopy(), QStringLiteral("# Typing"));
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# Old"));
        QVERIFY(!editor.files.hasCurrentFile());
    }

    void aCloudSaveGoesToTheExplorersFolder_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("uploaded");
        QTest::addColumn<QString>("current");
        // The top of Dropbox is the empty path. A name without an ending gains .md, and the upload
        // goes to a slash followed by the name.
        QTest::newRow("Dropbox's top") << "dropbox"
                                       << ""
                                       << "notes"
                                       << "/notes.md"
                                       << "notes.md";
        QTest::newRow("a Dropbox folder") << "dropbox"
                                          << "/talks/2024"
                                          << "notes.txt"
                                          << "/talks/2024/notes.txt"
                                          << "notes.txt";
        // The top folder is called root but does not appear in the upload: the fake records
        // notes.md and not root/notes.md.
        QTest::newRow("Drive's top") << "googledrive"
                                     << "root"
                                     << "notes"
                                     << "notes.md"
                                     << "notes.md";
        // The ending is recognised whatever its case, so Talk.MD gets no second .md and keeps its
        // capitals.
        QTest::newRow("a Drive folder") << "googledrive"
                                        << "1AbCdEf"
                                        << "Talk.MD"
                                        << "1AbCdEf/Talk.MD"
                                        << "Talk.MD";
    }

    void aCloudSaveGoesToTheExplorersFolder()
    {
        QFETCH(QString, provider);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, uploaded);
        QFETCH(QString, current);
        Editor editor(QStringLiteral("# Old"));
        QVERIFY(editor.openCloudFolder(provider, folder));
        FakeCloudService &service = provider == QLatin1String("dropbox") ? editor.dropbox : editor.googledrive;
        editor.state->setWorkingCopy(QStringLiteral("# Saved to the cloud"));
        editor.state->saveCloud(name);
        QVERIFY(editor.state->saving());
        // A second press while the first save runs does nothing.
        editor.state->saveCloud(QStringLiteral("other"));
        QTRY_VERIFY(!editor.state->saving());
        // A single upload entry shows that the second call, made while the first was running, sent
        // nothing.
        QCOMPARE(service.calls.filter(QStringLiteral("upload")), QStringList{QStringLiteral("upload ") + uploaded});
        // The upload is looked up in lower case: 1AbCdEf/Talk.MD is found under 1abcdef/talk.md.
        QCOMPARE(service.contents.value(uploaded.toLower()), QStringLiteral("# Saved to the cloud"));
        // The folder was listed again.
        QCOMPARE(service.calls.last(), QStringLiteral("list ") + folder);
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# Saved to the cloud"));
        QCOMPARE(editor.files.currentFileName(), current);
        QCOMPARE(editor.shown(), QStringLiteral("File saved successfully"));
    }

    void aFailedCloudSaveKeepsTheScript_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("upload fails") << true;
        QTest::newRow("no provider active") << false;
    }

    void aFailedCloudSaveKeepsTheScript()
    {
        QFETCH(bool, active);
        Editor editor(QStringLiteral("# Old"));
        // Only the row with an active provider gets as far as an upload, so the failure and the
        // warning it logs are set up for that row alone.
        if (active) {
            QVERIFY(editor.openCloudFolder(QStringLiteral("dropbox"), QStringLiteral("/talks")));
            editor.dropbox.uploadFailure = QStringLiteral("Dropbox: path conflict");
            QTest::ignoreMessage(QtWarningMsg, "Error uploading file: Dropbox: path conflict");
        }
        editor.state->setWorkingCopy(QStringLiteral("# New"));
        editor.state->saveCloud(QStringLiteral("talk"));
        QTRY_COMPARE(editor.shown(), QStringLiteral("Failed to upload file."));
        QVERIFY(!editor.state->saving());
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# Old"));
        QCOMPARE(editor.state->workingCopy(), QStringLiteral("# New"));
    }

    void markdownHelpOpensTheGuideOrSaysItCouldNot_data()
    {
        QTest::addColumn<bool>("browserWorks");
        QTest::addColumn<QString>("shown");
        // Success is silent: no message is expected when the guide opens.
        QTest::newRow("opened") << true << QString();
        QTest::newRow("no browser") << false << QStringLiteral("Error opening Markdown help");
    }

    void markdownHelpOpensTheGuideOrSaysItCouldNot()
    {
        QFETCH(bool, browserWorks);
        QFETCH(QString, shown);
        Editor editor;
        editor.browserWorks = browserWorks;
        editor.state->openMarkdownHelp();
        // Both rows expect exactly one address, because the fake host records the request before
        // it answers.
        QTRY_COMPARE(editor.openedUrls, QStringList{QString::fromLatin1(EditorPageState::kMarkdownGuide)});
        QTRY_COMPARE(editor.shown(), shown);
    }
};

// Runs the tests under a QCoreApplication with no window system, which still gives the waiting
// macros an event loop. The moc file is included below because the class with Q_OBJECT is declared
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEditorPage)
#include "test_editor_page.moc"
