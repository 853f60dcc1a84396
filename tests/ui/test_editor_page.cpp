#include "editor/editor_page_state.h"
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
#include "prompter/teleprompter_store.h"
#include "ui/fake_cloud_service.h"

#include <QCoreApplication>
#include <QFile>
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
    explicit Editor(const QString &script = {}) : local(dir.filePath(QStringLiteral("lang.db"))), router(Router::routeTable())
    {
        local.setItem(QStringLiteral("vellumora-language"), QStringLiteral("en-US"));
        translator = std::make_unique<Translator>(local, QString());
        storage = std::make_unique<Storage>(dir.path(), nullptr);
        teleprompter = std::make_unique<TeleprompterStore>(*storage, guard, frames, [] { return 50.0; });
        if (!script.isEmpty())
            teleprompter->setContent(script);
        host.handlers["open_url"] = [this](const QJsonObject &arguments) {
            openedUrls.append(arguments.value(QStringLiteral("url")).toString());
            return browserWorks ? vellumora::fakes::HostAnswer::success()
                                : vellumora::fakes::HostAnswer::failure(QStringLiteral("no browser"));
        };
        router.navigate(QStringLiteral("/edit"));
        state = std::make_unique<EditorPageState>(
            EditorPageState::Services{*teleprompter, files, router, *translator, notification, host, cloud});
        state->start();
    }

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
        cloud.setActiveProvider(provider, [this, path, &done](const Outcome<void> &active) {
            if (!active.ok()) {
                done = true;
                return;
            }
            cloud.loadFiles(path, std::nullopt, [&done](const Outcome<void> &) { done = true; });
        });
        return QTest::qWaitFor([&done] { return done; }, 5000) && cloud.currentPath() == path;
    }

    // The message of the notification on show, or empty.
    QString shown() const { return notification.current() ? notification.current()->message : QString(); }

    QTemporaryDir dir;
    LocalStore local;
    DisplayGuard guard{local, dir.filePath(QStringLiteral("crash-record"))};
    Router router;
    std::unique_ptr<Translator> translator;
    ManualFrameClock frames;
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
    std::unique_ptr<Storage> storage;
    std::unique_ptr<TeleprompterStore> teleprompter;
    std::unique_ptr<EditorPageState> state;
};

const QString kDefaultText = QStringLiteral("# My Script\n\nWrite your content here...");
} // namespace

class TestEditorPage : public QObject
{
    Q_OBJECT
private slots:
    void theWorkingCopyStartsFromAScriptThatIsNotBlank_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("workingCopy");
        QTest::newRow("no script") << QString() << kDefaultText;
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
        first.storage->flush();
        TeleprompterStore fresh(*first.storage, first.guard, first.frames, [] { return 50.0; });
        EditorPageState state({fresh, first.files, first.router, *first.translator, first.notification, first.host, first.cloud});
        state.start();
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
        DisplayGuard nextRun(crashed.local, crashed.dir.filePath(QStringLiteral("crash-record")));
        TeleprompterStore fresh(*crashed.storage, nextRun, crashed.frames, [] { return 50.0; });
        EditorPageState state(
            {fresh, crashed.files, crashed.router, *crashed.translator, crashed.notification, crashed.host, crashed.cloud});
        state.start();
        QTRY_COMPARE(state.workingCopy(), QStringLiteral("# Crashes"));
        QVERIFY(fresh.contentRaw().isEmpty());

        bool shown = false;
        fresh.showSampleWhenEmpty(QStringLiteral("en-US"), QStringLiteral("# Welcome"), [&shown] { shown = true; });
        QTRY_VERIFY(shown);
        QVERIFY(fresh.contentRaw().startsWith(QLatin1String("# Sample")));
        QCOMPARE(state.workingCopy(), QStringLiteral("# Crashes"));
    }

    void editsAndNewLeaveTheScriptAlone()
    {
        Editor editor(QStringLiteral("# Old"));
        editor.files.setFileHandle(QString(), QStringLiteral("old.md"));
        QSignalSpy focus(editor.state.get(), &EditorPageState::focusRequested);
        editor.state->setWorkingCopy(QStringLiteral("# Edited"));
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# Old"));
        editor.state->newFile();
        QVERIFY(editor.state->workingCopy().isEmpty());
        QVERIFY(!editor.files.hasCurrentFile());
        QCOMPARE(focus.count(), 1);
        editor.state->close();
        QCOMPARE(editor.router.currentPath(), QStringLiteral("/"));
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# Old"));
    }

    void aScriptChangedElsewhereReplacesTheWorkingCopy()
    {
        Editor editor(QStringLiteral("# Old"));
        editor.state->setWorkingCopy(QStringLiteral("# Typing"));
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
        editor.state->prepareSave();
        QCOMPARE(editor.state->suggestedFileName(), QStringLiteral("talk.txt"));
    }

    void aFileThatCannotBeReadChangesNothing()
    {
        Editor editor(QStringLiteral("# Old"));
        editor.state->setWorkingCopy(QStringLiteral("# Typing"));
        editor.state->openLocal(QUrl::fromLocalFile(editor.dir.filePath(QStringLiteral("gone.md"))));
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
        editor.state->setWorkingCopy(QStringLiteral("# New words\n¿Qué?\n"));
        const QString path = editor.dir.filePath(QStringLiteral("speech.md"));
        QSignalSpy saving(editor.state.get(), &EditorPageState::savingChanged);
        editor.state->saveLocal(QUrl::fromLocalFile(path));
        QVERIFY(editor.state->saving());
        // A second press while the first save runs does nothing.
        editor.state->saveLocal(QUrl::fromLocalFile(editor.dir.filePath(QStringLiteral("other.md"))));
        QTRY_VERIFY(!editor.state->saving());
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
        QVERIFY(!editor.state->saving());
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# Old"));
        QCOMPARE(editor.state->workingCopy(), QStringLiteral("# New"));
    }

    void aCloudFileOpensAsTheScript()
    {
        Editor editor(QStringLiteral("# Old"));
        QVERIFY(editor.openCloudFolder(QStringLiteral("dropbox"), QStringLiteral("/talks")));
        editor.dropbox.contents.insert(QStringLiteral("/talks/keynote.md"), QStringLiteral("# Keynote\n\nHello <b>all</b>"));
        const QVariantMap file{{"id", "/talks/keynote.md"}, {"name", "Keynote.md"}, {"path", "/talks/keynote.md"}, {"isFolder", false}};
        editor.state->openCloud(file);
        QTRY_COMPARE(editor.state->workingCopy(), QStringLiteral("# Keynote\n\nHello <b>all</b>"));
        QCOMPARE(editor.teleprompter->contentRaw(), QStringLiteral("# Keynote\n\nHello <b>all</b>"));
        QCOMPARE(editor.files.currentFileName(), QStringLiteral("Keynote.md"));
        QVERIFY(editor.files.currentFileHandle().isEmpty());
        QCOMPARE(editor.cloud.lastCloudFileName(), QStringLiteral("Keynote.md"));
        QCOMPARE(editor.shown(), QStringLiteral("File loaded successfully"));
    }

    void aFailedCloudOpenChangesNothing_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("download fails") << true;
        QTest::newRow("no provider active") << false;
    }

    void aFailedCloudOpenChangesNothing()
    {
        QFETCH(bool, active);
        Editor editor(QStringLiteral("# Old"));
        if (active)
            QVERIFY(editor.openCloudFolder(QStringLiteral("googledrive"), QStringLiteral("root")));
        editor.googledrive.downloadFailure = QStringLiteral("Google Drive: file not found");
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
        QTest::newRow("Drive's top") << "googledrive"
                                     << "root"
                                     << "notes"
                                     << "notes.md"
                                     << "notes.md";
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
        QCOMPARE(service.calls.filter(QStringLiteral("upload")), QStringList{QStringLiteral("upload ") + uploaded});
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
        QTRY_COMPARE(editor.openedUrls, QStringList{QString::fromLatin1(EditorPageState::kMarkdownGuide)});
        QTRY_COMPARE(editor.shown(), shown);
    }
};

QTEST_GUILESS_MAIN(TestEditorPage)
#include "test_editor_page.moc"
