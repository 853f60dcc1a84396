/*
 * Takes a save from the editor to the cloud provider and back: the editor state, cloud store and
 * provider service are real, and fakes of the two providers' APIs answer the requests. SaveRig
 * opens one script; a test then edits and saves it, and compares the files the fake holds, the
 * draft on disk and what the editor reports. Each test runs for both providers, because Dropbox
 * addresses a file by its path and Drive by an identifier. Uploads end in the event loop, so the
 * tests wait for saving() to drop, or for a question to appear, before they look at the result.
 */
#include "cloud/cloud_store.h"
#include "core/quit_guard.h"
#include "editor/editor_draft.h"
#include "editor/editor_page_state.h"
#include "fakes/manual_frame_clock.h"
#include "files/file_store.h"
#include "prompter/display_guard.h"
#include "prompter/teleprompter_store.h"
#include "ui/provider_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace vellumora::ui;
using vellumora::testing::FakeProviderApis;
using vellumora::testing::RecordedRequest;
using vellumora::testing::ScriptedAnswer;

namespace {
const QString kToken = QStringLiteral("access-1");
const QByteArray kOpened = "# Encore\n\nAs opened.\n";
const QString kEdited = QStringLiteral("# Encore\n\nAs edited.\n");

// The editor over the real cloud store and one real provider service, which talks to the
// fakes of Dropbox's and Google Drive's APIs; the script "Encore.md" is in the folder
// "Talks" of the provider.
struct SaveRig : ProviderRig
{
    explicit SaveRig(const QString &provider, int timeoutMs = ProviderNetwork::kTimeoutMs)
          : ProviderRig(provider, QStringLiteral("https://backend.invalid"), {}, timeoutMs), dropbox(provider == QLatin1String("dropbox"))
    {
        // The same token is accepted by the fakes and used for the sign-in; cleanup() later
        // searches the log for it.
        apis.validTokens = {kToken};
        signIn(kToken);
        if (dropbox) {
            // Dropbox paths ignore case: the file is added as /Talks/Encore.md and addressed as
            // /talks/encore.md from here on.
            apis.dropbox.addFile(QStringLiteral("/Talks/Encore.md"), kOpened);
            folder = QStringLiteral("/talks");
            opened = QStringLiteral("/talks/encore.md");
        } else {
            // Drive's fake hands out the identifiers, so the folder has to be created first for
            // the file to name it as its parent.
            folder = apis.drive.addFolder(QStringLiteral("Talks"));
            opened = apis.drive.addFile(QStringLiteral("Encore.md"), QStringLiteral("text/markdown"), kOpened, folder);
        }
        CloudStore::Dependencies dependencies;
        // Answers at once and with an empty object, so the store needs no backend for its
        // configuration.
        dependencies.getConfig = [](Callback<QJsonObject> done) { done(Outcome<QJsonObject>::success({})); };
        cloud = std::make_unique<CloudStore>(std::vector<CloudService *>{service.get()}, local, dependencies);
        // Has to be written before initialize(), which takes the active provider from this key.
        local.setItem(QString::fromLatin1(CloudStore::kActiveProviderKey), provider);
        bool ready = false;
        cloud->initialize([&ready](const Outcome<void> &) { ready = true; });
        QTRY_VERIFY(ready);
        draft = std::make_unique<EditorDraft>(storage, scheduler);
        teleprompter = std::make_unique<TeleprompterStore>(storage, guard, frames, [] { return 50.0; });
        router.navigate(QStringLiteral("/edit"));
        startEditor();
    }

    void startEditor()
    {
        // The assignment destroys the old state after the new one is built. A test that opens the
        // editor a second time therefore resets state first, so that two editors never share the
        // draft and the router.
        state = std::make_unique<EditorPageState>(
            EditorPageState::Services{*teleprompter, files, router, translator, notification, host, *cloud, *draft, quitGuard});
        state->start();
    }

    // Lists the folder, as the explorer does, and opens the script from it.
    void openEncore()
    {
        bool listed = false;
        cloud->loadFiles(folder, QStringLiteral("Talks"), [&listed](const Outcome<void> &) { listed = true; });
        QTRY_VERIFY(listed);
        state->openCloud({{"id", opened}, {"name", "Encore.md"}, {"path", opened}});
        // The text arrives through the event loop. Waiting for it here makes sure that a test's
        // own setWorkingCopy() comes after the opened text and not before it.
        QTRY_COMPARE(state->workingCopy(), QString::fromUtf8(kOpened));
    }

    // The content of every file named name in the folder, in creation order.
    QList<QByteArray> filesNamed(const QString &name) const
    {
        // A list and not a single content, because Drive allows several files of one name in a
        // folder. A save that created a second file instead of writing over the first shows up as
        // two entries.
        QList<QByteArray> contents;
        if (dropbox) {
            for (const QString &path : apis.dropbox.paths()) {
                if (path.compare(QStringLiteral("/Talks/") + name, Qt::CaseInsensitive) == 0)
                    contents.append(apis.dropbox.entry(path)->content);
            }
        } else {
            for (const auto &file : apis.drive.named(name, folder))
                contents.append(file.content);
        }
        return contents;
    }

    void changeElsewhere(const QByteArray &content)
    {
        // On Dropbox, adding at an existing path replaces the file. On Drive that would create a
        // second file of the same name, so the existing one is changed through its identifier.
        if (dropbox)
            apis.dropbox.addFile(QStringLiteral("/Talks/Encore.md"), content);
        else
            apis.drive.changeElsewhere(opened, content);
    }

    // The draft as the disk holds it.
    QString storedDraft()
    {
        // Pending writes have to reach the disk first, or the read below could find an older
        // draft.
        storage.flush();
        QString text;
        bool answered = false;
        storage.get(QString::fromLatin1(EditorDraft::kStorageKey), [&](std::optional<QByteArray> json) {
            if (json)
                text = QJsonDocument::fromJson(*json).object().value(QStringLiteral("text")).toString();
            answered = true;
        });
        // Without a draft the result is an empty string. A read that never answers gives a text of
        // its own, so that it cannot pass for "no draft" in a comparison with QString().
        return QTest::qWaitFor([&answered] { return answered; }, 5000) ? text : QStringLiteral("<no answer>");
    }

    bool isUpload(const RecordedRequest &request) const
    {
        // The first prefix is Dropbox's upload path, the second Drive's. Listings and downloads
        // match neither, so a test can disturb uploads alone.
        return request.target.startsWith("/2/files/upload") || request.target.startsWith("/upload/");
    }

    bool dropbox;
    QString folder;
    QString opened;
    DisplayGuard guard{local, dir.filePath(QStringLiteral("crash-record"))};
    ManualFrameClock frames;
    FileStore files{nullptr};
    QuitGuard quitGuard;
    std::unique_ptr<CloudStore> cloud;
    std::unique_ptr<EditorDraft> draft;
    std::unique_ptr<TeleprompterStore> teleprompter;
    // Declared last and so destroyed first: the editor state holds references to the stores, the
    // draft and the quit guard above it.
    std::unique_ptr<EditorPageState> state;
};

// Shared by the _data functions: a test that fetches "provider" runs once for each row.
void providers()
{
    QTest::addColumn<QString>("provider");
    QTest::newRow("dropbox") << "dropbox";
    QTest::newRow("googledrive") << "googledrive";
}
} // namespace

class TestCloudSaves : public QObject
{
    Q_OBJECT

private slots:
    void init() { capturedLog().clear(); }

    // Runs after every test and data row, so no line logged in it, failed requests included, may
    // show the access token. init() empties the log beforehand, so a hit belongs to the row that
    // has just run.
    void cleanup()
    {
        for (const QString &line : capturedLog())
            QVERIFY2(!line.contains(kToken), qPrintable(line));
    }

    void saveInPlaceUpdatesTheOpenedFile_data() { providers(); }
    void saveInPlaceUpdatesTheOpenedFile()
    {
        QFETCH(QString, provider);
        SaveRig rig(provider);
        rig.openEncore();
        // The second round is the point of the loop. The first save gives the file a new revision,
        // and a store that still checked against the revision read at opening would take its own
        // save for a change made elsewhere.
        for (const QString &text : {kEdited, kEdited + QStringLiteral("Twice.\n")}) {
            rig.state->setWorkingCopy(text);
            QVERIFY(rig.state->saveInPlace());
            QTRY_VERIFY(!rig.state->saving());
            QCOMPARE(rig.state->saveQuestion(), EditorPageState::SaveQuestion::NoQuestion);
            QVERIFY(!rig.state->changed());
            // One file, written over: the revision of each save is the one the next is checked against.
            QCOMPARE(rig.filesNamed(QStringLiteral("Encore.md")), QList<QByteArray>{text.toUtf8()});
        }
        // Still the identifier the script was opened with, so no new file took its place.
        QCOMPARE(rig.files.currentFileHandle(), rig.opened);
        QCOMPARE(rig.shownNotification(), QStringLiteral("File saved successfully"));
    }

    void saveAsOverAnExistingNameAsksFirst_data() { providers(); }
    void saveAsOverAnExistingNameAsksFirst()
    {
        QFETCH(QString, provider);
        SaveRig rig(provider);
        rig.openEncore();
        rig.state->setWorkingCopy(kEdited);
        QSignalSpy asked(rig.state.get(), &EditorPageState::saveQuestionChanged);
        // The name comes without an extension; .md is added to it, and that makes it clash with
        // the script in the folder.
        rig.state->saveCloud(QStringLiteral("Encore"));
        QTRY_COMPARE(rig.state->saveQuestion(), EditorPageState::SaveQuestion::ReplaceExisting);
        QCOMPARE(rig.state->saveQuestionFile(), QStringLiteral("Encore.md"));
        QVERIFY(!rig.state->saving());
        QCOMPARE(rig.filesNamed(QStringLiteral("Encore.md")), QList<QByteArray>{kOpened});

        rig.state->replaceExisting();
        QCOMPARE(rig.state->saveQuestion(), EditorPageState::SaveQuestion::NoQuestion);
        QTRY_VERIFY(!rig.state->saving());
        QVERIFY(!rig.state->changed());
        QCOMPARE(rig.filesNamed(QStringLiteral("Encore.md")), QList<QByteArray>{kEdited.toUtf8()});
        // One change to ReplaceExisting and one back to NoQuestion; the upload that follows raises
        // no further question.
        QCOMPARE(asked.count(), 2);
    }

    void aFileChangedElsewhereIsNotOverwritten_data() { providers(); }
    void aFileChangedElsewhereIsNotOverwritten()
    {
        QFETCH(QString, provider);
        SaveRig rig(provider);
        rig.openEncore();
        rig.changeElsewhere("# Encore\n\nChanged on the phone.\n");
        rig.state->setWorkingCopy(kEdited);
        // True says that the upload was started, not that it succeeded. The conflict comes to
        // light later, when the provider's revision no longer matches the one that was opened.
        QVERIFY(rig.state->saveInPlace());
        QTRY_COMPARE(rig.state->saveQuestion(), EditorPageState::SaveQuestion::ChangedElsewhere);
        QCOMPARE(rig.state->saveQuestionFile(), QStringLiteral("Encore.md"));
        // The edit has not reached the provider, so it counts as unsent and is already on disk as
        // a draft before the user answers the question.
        QVERIFY(rig.state->unsentUpload());
        QCOMPARE(rig.filesNamed(QStringLiteral("Encore.md")), QList<QByteArray>{"# Encore\n\nChanged on the phone.\n"});
        QCOMPARE(rig.storedDraft(), kEdited);

        // Under another name, both versions are kept.
        QSignalSpy sheet(rig.state.get(), &EditorPageState::cloudSaveAsRequested);
        rig.state->saveUnderAnotherName();
        QCOMPARE(sheet.count(), 1);
        rig.state->saveCloud(QStringLiteral("Encore (mine)"));
        QTRY_VERIFY(!rig.state->saving());
        QVERIFY(!rig.state->changed());
        QVERIFY(!rig.state->unsentUpload());
        QCOMPARE(rig.filesNamed(QStringLiteral("Encore (mine).md")), QList<QByteArray>{kEdited.toUtf8()});
        QCOMPARE(rig.filesNamed(QStringLiteral("Encore.md")), QList<QByteArray>{"# Encore\n\nChanged on the phone.\n"});
        QCOMPARE(rig.files.currentFileName(), QStringLiteral("Encore (mine).md"));
    }

    // The upload fails, the editor is closed: the question offers the draft, and the text is
    // offered back when the editor opens again.
    void aFailedUploadThenCloseKeepsTheTextAsADraft_data() { providers(); }
    void aFailedUploadThenCloseKeepsTheTextAsADraft()
    {
        QFETCH(QString, provider);
        SaveRig rig(provider);
        rig.openEncore();
        rig.state->setWorkingCopy(kEdited);
        rig.apis.mode = FakeProviderApis::Mode::ServerError;
        QVERIFY(rig.state->saveInPlace());
        QTRY_VERIFY(!rig.state->saving());
        QVERIFY(rig.state->unsentUpload());
        QCOMPARE(rig.shownNotification(), QStringLiteral("The cloud service has a problem right now. Try again in a few minutes."));
        QCOMPARE(rig.storedDraft(), kEdited);

        rig.state->close();
        QCOMPARE(rig.state->askingFor(), EditorPageState::Action::Close);
        // Leaves the editor without another upload: the provider keeps the opened text and the
        // draft keeps the edit.
        rig.state->keepDraft();
        QCOMPARE(rig.router.currentPath(), QStringLiteral("/"));
        QCOMPARE(rig.filesNamed(QStringLiteral("Encore.md")), QList<QByteArray>{kOpened});
        QCOMPARE(rig.storedDraft(), kEdited);

        // Opened again: the draft comes back, and saving it in place checks the revision read.
        rig.state.reset();
        rig.router.navigate(QStringLiteral("/edit"));
        rig.startEditor();
        QTRY_VERIFY(rig.state->draftOffered());
        rig.state->restoreDraft();
        QCOMPARE(rig.state->workingCopy(), kEdited);
        rig.apis.mode = FakeProviderApis::Mode::Normal;
        QVERIFY(rig.state->saveInPlace());
        QTRY_VERIFY(!rig.state->saving());
        // One file with the new text: the restored draft still belongs to the opened script, so
        // the save writes over it instead of creating another. The draft is removed once the
        // upload has gone through.
        QCOMPARE(rig.filesNamed(QStringLiteral("Encore.md")), QList<QByteArray>{kEdited.toUtf8()});
        QCOMPARE(rig.storedDraft(), QString());
    }

    void aFailedSaveFromTheCloseQuestionAsksAgain_data() { providers(); }
    void aFailedSaveFromTheCloseQuestionAsksAgain()
    {
        QFETCH(QString, provider);
        SaveRig rig(provider);
        rig.openEncore();
        rig.state->setWorkingCopy(kEdited);
        rig.apis.mode = FakeProviderApis::Mode::ServerError;
        rig.state->close();
        // Closing has asked its question but has not tried to upload, so nothing counts as unsent
        // yet.
        QVERIFY(!rig.state->unsentUpload());
        rig.state->saveChanges();
        // The failed upload brings the question back instead of leaving the page, so the user can
        // still choose what happens to the text.
        QTRY_COMPARE(rig.state->askingFor(), EditorPageState::Action::Close);
        QVERIFY(rig.state->unsentUpload());
        QCOMPARE(rig.router.currentPath(), QStringLiteral("/edit"));
        // Save again, now that the provider answers.
        rig.apis.mode = FakeProviderApis::Mode::Normal;
        rig.state->saveChanges();
        QTRY_COMPARE(rig.router.currentPath(), QStringLiteral("/"));
        QCOMPARE(rig.filesNamed(QStringLiteral("Encore.md")), QList<QByteArray>{kEdited.toUtf8()});
    }

    void anUploadCanBeCancelled_data() { providers(); }
    void anUploadCanBeCancelled()
    {
        QFETCH(QString, provider);
        SaveRig rig(provider);
        rig.openEncore();
        // Lets the uploads hang and leaves other requests to the fake's usual answers, for which
        // nullopt stands.
        rig.apis.intercept = [&rig](const RecordedRequest &request) -> std::optional<ScriptedAnswer> {
            return rig.isUpload(request) ? std::optional(ScriptedAnswer::hanging()) : std::nullopt;
        };
        rig.state->setWorkingCopy(kEdited);
        QVERIFY(rig.state->saveInPlace());
        // Waits until the request has arrived at the fake, so that the cancellation meets a
        // transfer in progress and not one still to be sent.
        QTRY_VERIFY(std::any_of(rig.apis.requests().cbegin(), rig.apis.requests().cend(),
                                [&rig](const RecordedRequest &request) { return rig.isUpload(request); }));
        QVERIFY(rig.cloud->isUploading());
        rig.cloud->cancelUpload();
        QTRY_VERIFY(!rig.state->saving());
        QVERIFY(!rig.cloud->isUploading());
        QCOMPARE(rig.shownNotification(), QStringLiteral("The upload was cancelled. The text is kept as a local draft until it is saved."));
        QVERIFY(rig.state->unsentUpload());
        QCOMPARE(rig.storedDraft(), kEdited);
        QCOMPARE(rig.filesNamed(QStringLiteral("Encore.md")), QList<QByteArray>{kOpened});
    }

    void theUploadShowsHowMuchHasGone_data() { providers(); }
    void theUploadShowsHowMuchHasGone()
    {
        QFETCH(QString, provider);
        SaveRig rig(provider);
        rig.openEncore();
        QList<double> seen;
        connect(rig.cloud.get(), &CloudStore::uploadProgressChanged, this, [&seen, &rig] { seen.append(rig.cloud->uploadProgress()); });
        // The edited text plus 1024 * 1024 characters of one byte each, a little over 1 MiB, so
        // that there is a transfer to watch.
        const QString big = kEdited + QString(1024 * 1024, QLatin1Char('x'));
        rig.state->setWorkingCopy(big);
        QVERIFY(rig.state->saveInPlace());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.state->saving(), 10000);
        QCOMPARE(rig.filesNamed(QStringLiteral("Encore.md")), QList<QByteArray>{big.toUtf8()});
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 1.0);
        // Progress may repeat a value but never falls back, and the last value reported is exactly
        // 1.
        QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
        QVERIFY(seen.first() >= 0);
    }

    // What the user reads when the upload fails; the provider's own words go to the log only.
    void uploadFailuresSayWhatToDo_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        const QString signIn = QStringLiteral("The cloud service no longer accepts the sign-in. Sign in again under Settings → Cloud.");
        const QString later = QStringLiteral("The cloud service has a problem right now. Try again in a few minutes.");
        const QString full = QStringLiteral("There is no space left in the cloud storage. Free some space, then save again.");
        const QString timedOut
            = QStringLiteral("The transfer timed out: the cloud service did not answer in time. Check the connection and try again.");
        QTest::newRow("dropbox 401") << "dropbox" << 401
                                     << QByteArray(R"({"error_summary":"expired_access_token/","error":{".tag":"expired_access_token"}})")
                                     << signIn;
        // Status 409 alone does not say that space ran out; the tag in the body does, and it
        // selects the text about freeing space.
        QTest::newRow("dropbox 409 insufficient space")
            << "dropbox" << 409
            << QByteArray(
                   R"({"error_summary":"path/insufficient_space/..","error":{".tag":"path","reason":{".tag":"insufficient_space"}}})")
            << full;
        QTest::newRow("dropbox 507") << "dropbox" << 507 << QByteArray("Insufficient Storage") << full;
        QTest::newRow("dropbox 500") << "dropbox" << 500 << QByteArray("upstream trouble") << later;
        QTest::newRow("dropbox timeout") << "dropbox" << 0 << QByteArray() << timedOut;
        QTest::newRow("googledrive 401") << "googledrive" << 401 << QByteArray(R"({"error":{"code":401,"message":"Invalid Credentials"}})")
                                         << signIn;
        // As with Dropbox's 409, the reason in the body and not the status decides:
        // storageQuotaExceeded turns a 403 into the text about space.
        QTest::newRow("googledrive 403 quota")
            << "googledrive" << 403
            << QByteArray(
                   R"({"error":{"code":403,"message":"The Drive storage quota has been exceeded.","errors":[{"domain":"usageLimits","reason":"storageQuotaExceeded"}]}})")
            << full;
        QTest::newRow("googledrive 507") << "googledrive" << 507 << QByteArray("Insufficient Storage") << full;
        QTest::newRow("googledrive 500") << "googledrive" << 500 << QByteArray(R"({"error":{"code":500,"message":"Backend Error"}})")
                                         << later;
        QTest::newRow("googledrive timeout") << "googledrive" << 0 << QByteArray() << timedOut;
    }

    void uploadFailuresSayWhatToDo()
    {
        QFETCH(QString, provider);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        // With 300 ms the timeout rows, whose upload is never answered, end soon. The limit holds
        // for the rig's other requests too.
        SaveRig rig(provider, 300);
        rig.openEncore();
        rig.apis.intercept = [&rig, status, body](const RecordedRequest &request) -> std::optional<ScriptedAnswer> {
            if (!rig.isUpload(request))
                return std::nullopt;
            return status == 0 ? ScriptedAnswer::hanging() : ScriptedAnswer(status, body);
        };
        rig.state->setWorkingCopy(kEdited);
        QVERIFY(rig.state->saveInPlace());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.state->saving(), 10000);
        QCOMPARE(rig.shownNotification(), shown);
        QCOMPARE(rig.cloud->error(), shown);
        QVERIFY(rig.state->unsentUpload());
        QCOMPARE(rig.filesNamed(QStringLiteral("Encore.md")), QList<QByteArray>{kOpened});
        // The status goes to the log with what the provider said; the user never reads it.
        const QString statusText = QStringLiteral("status %1").arg(status);
        // The timeout rows have no status to look for in the log.
        if (status != 0)
            QVERIFY(std::any_of(capturedLog().cbegin(), capturedLog().cend(), [&statusText](const QString &line) {
                return line.contains(QLatin1String("Request failed")) && line.contains(statusText);
            }));
        QVERIFY(!shown.contains(QLatin1String("status")));
    }
};

QTEST_GUILESS_MAIN(TestCloudSaves)
#include "test_cloud_saves.moc"
