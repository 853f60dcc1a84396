/*
 * Drives the Dropbox and Google Drive services against in-process fakes of both web APIs, checking
 * the result the caller gets as well as the exact requests sent. A test builds its own rig, sets
 * the token and the fake's contents, then runs an operation through a small helper that turns the
 * callback into a value. The assertions then read the outcome, the recorded requests, the fake's
 * remaining files and the notification shown. Setup has to come before the operation, because the
 * fakes answer from whatever state they hold at that moment. The captured log is the one state
 * shared between tests, so it is emptied before each row and searched for tokens after it.
 */
#include "ui/provider_fixture.h"

#include <QJsonArray>
#include <algorithm>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vellumora::ui;
using vellumora::fakes::HostAnswer;
using vellumora::testing::FakeDropboxApi;
using vellumora::testing::FakeGoogleDriveApi;
using vellumora::testing::FakeProviderApis;
using vellumora::testing::RecordedRequest;
using vellumora::testing::ScriptedHttpServer;

// Test columns travel through QVariant in addColumn and QFETCH, which needs these enums known as
// metatypes. The macro specialises a Qt template, so it has to stay at global scope, outside the
// anonymous namespace below.
Q_DECLARE_METATYPE(vellumora::testing::FakeProviderApis::Mode)
Q_DECLARE_METATYPE(vellumora::ui::CloudWrite::Mode)

namespace {
const QString kToken = QStringLiteral("access-old");
// The body is compared byte for byte, so the order of the members matters as much as their values.
// The path replaces %1 without any JSON escaping, so a row that uses this text needs a path free
// of quotes and backslashes.
const QByteArray kListBody
    = R"({"path":"%1","recursive":false,"include_media_info":false,"include_deleted":false,"include_has_explicit_shared_members":false})";
// Every entry that is not in the trash: scripts are told apart by type or extension afterwards.
const QString kScriptTypes = QStringLiteral("trashed=false");
// Every token value the tests hand out belongs in this list, since cleanup finds only what is
// named here. A test that introduces a new token has to add it, or a leak of that token into the
// log would go unnoticed.
const QStringList kSecrets{"access-old", "refresh-old", "access-2"};

// Keeps the order of the listing, so a comparison with the result checks the sorting as well as
// which files are present.
QStringList namesOf(const QList<CloudFile> &files)
{
    QStringList names;
    for (const CloudFile &file : files)
        names.append(file.name);
    return names;
}

// Reduces requests to method and path, in the order they were sent.
// "/drive/v3/files/T1?fields=version" sent with GET becomes "GET /drive/v3/files/T1"; a target
// without a question mark stays whole, because split then returns it as its only part.
QList<QByteArray> targetsOf(const QList<RecordedRequest> &requests)
{
    QList<QByteArray> targets;
    for (const RecordedRequest &request : requests)
        targets.append(request.method + ' ' + request.target.split('?').first());
    return targets;
}

// The cast matters where char is signed: the byte 0xC3 would then be -61, pass the comparison with
// 0x80 and count as ASCII. An empty array gives true, so a caller that needs a value has to check
// for one separately.
bool plainAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The service reports through a callback. The lambda starts the call with the callback it is
// given, and the outcome comes back as an ordinary value that the test can check in line.
Outcome<QList<CloudFile>> listing(ProviderRig &rig, const QString &path)
{
    return awaitOutcome<QList<CloudFile>>([&](auto done) { rig.service->listFiles(path, done); });
}

Outcome<QString> download(ProviderRig &rig, const QString &path)
{
    return awaitOutcome<QString>([&](auto done) { rig.service->downloadFile(path, done); });
}

// The default is to replace, with no revision attached. Tests that care about the save mode pass
// their own CloudWrite, while runOperation relies on this default.
Outcome<CloudFile> upload(ProviderRig &rig, const QString &path, const QString &content,
                          const CloudWrite &write = {CloudWrite::Mode::Replace, {}})
{
    return awaitOutcome<CloudFile>([&](auto done) { rig.service->uploadFile(path, content, write, done); });
}

// Takes the identifier from a listing. For Dropbox that is the lower-case path, for Google Drive
// the file's own identifier, never a folder and name.
Outcome<void> removal(ProviderRig &rig, const QString &id)
{
    return awaitOutcome<void>([&](auto done) { rig.service->deleteFile(id, done); });
}

} // namespace

// Qt Test runs each private slot as a test, once for every row that the slot of the same name
// ending in _data supplies, with init and cleanup around each row. A plain helper therefore has to
// stay outside the slots section, or it would be taken for a test.
class TestProviderFiles : public QObject
{
    Q_OBJECT
private slots:
    // Lines left over from an earlier row could satisfy the log check in
    // failuresAreReportedAndChangeNothing, or make cleanup blame the wrong row for a leaked token.
    void init() { capturedLog().clear(); }

    // Runs after failed rows too, so the token check covers the error paths, where a provider's
    // answer is most likely to be logged. The first hit ends the search, since QVERIFY2 returns
    // from the function.
    void cleanup()
    {
        for (const QString &line : capturedLog())
            for (const QString &secret : kSecrets)
                QVERIFY2(!line.contains(secret), qPrintable("a token reached the log: " + line));
    }

    // A page size of 0 makes the fake answer with the whole folder at once, which is why six
    // entries need a single request in the second row.
    void dropboxListsEveryPageOfAFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QByteArray>>("targets");
        const QByteArray first = "POST /2/files/list_folder";
        const QByteArray more = "POST /2/files/list_folder/continue";
        // Folders first, each group in Dropbox's order, across pages too.
        const QStringList drafts{"empty", "a.md", "B.md", "c.md", "d.md", "e.md"};
        QTest::newRow("top folder, one page") << "" << 0 << QStringList{"Drafts", "talk.md"} << QList<QByteArray>{first};
        QTest::newRow("a subfolder by its lower-case path") << "/drafts" << 0 << drafts << QList<QByteArray>{first};
        // Six entries in pages of two take three requests: the first call and two continuations.
        // The expected names are the same as for one page, so sorting has to happen after the
        // pages are joined.
        QTest::newRow("three pages") << "/drafts" << 2 << drafts << QList<QByteArray>{first, more, more};
        // An empty folder is a success with an empty list, not a failure, and it asks for no
        // further page.
        QTest::newRow("an empty folder") << "/drafts/empty" << 2 << QStringList{} << QList<QByteArray>{first};
    }

    void dropboxListsEveryPageOfAFolder()
    {
        QFETCH(QString, path);
        QFETCH(int, pageSize);
        QFETCH(QStringList, names);
        QFETCH(QList<QByteArray>, targets);
        ProviderRig rig("dropbox");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        rig.apis.dropbox.pageSize = pageSize;
        rig.apis.dropbox.addFile("/talk.md", "Hello");
        // Naming only the inner folder is enough: the fake creates "/Drafts" along with it. The
        // mixed case is deliberate in effect, as the rows ask for "/drafts" and still have to find
        // it.
        rig.apis.dropbox.addFolder("/Drafts/empty");
        for (const char *name : {"a.md", "B.md", "c.md", "d.md", "e.md"})
            rig.apis.dropbox.addFile(QStringLiteral("/Drafts/") + QLatin1String(name), "x");

        // Lower bound for the time a folder is given. The second of slack keeps the check valid if
        // a time is cut to whole seconds.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const Outcome<QList<CloudFile>> listed = listing(rig, path);
        QVERIFY2(listed.ok(), qPrintable(listed.error()));
        QCOMPARE(namesOf(listed.value()), names);
        QCOMPARE(targetsOf(rig.apis.requests()), targets);
        const RecordedRequest &request = rig.apis.requests().first();
        // Only the first request carries the folder's path in this form; the continuation requests
        // are checked by target alone.
        QCOMPARE(request.body, QString::fromLatin1(kListBody).arg(path).toUtf8());
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        for (const CloudFile &file : listed.value()) {
            QCOMPARE(file.id, file.path);
            // Paths are expected in lower case while the name keeps its spelling: "B.md" in
            // "/drafts" has the path "/drafts/b.md". For the top folder the prefix is empty, so
            // "talk.md" gives "/talk.md".
            QCOMPARE(file.path, (path.isEmpty() ? QString() : path) + '/' + file.name.toLower());
            // A folder takes a time from the moment of the listing and has size 0, whereas a file
            // has to show the fixed time and a real size from the fake's answer.
            if (file.isFolder) {
                QCOMPARE(file.size, qint64(0));
                QVERIFY(file.modified >= before && file.modified <= QDateTime::currentDateTimeUtc());
            } else {
                QCOMPARE(file.modified, FakeDropboxApi::kModified);
                QVERIFY(file.size > 0);
            }
        }
    }

    // The download argument is JSON inside an HTTP header, where only ASCII travels reliably.
    // Characters beyond it have to be written as JSON escapes, which the server decodes back to
    // the same path.
    void dropboxArgumentHeaderIsPlainAscii_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("accented") << QStringLiteral("/Índice.md") << QByteArray(R"({"path":"/\u00cdndice.md"})");
        // A character above U+FFFF needs two escapes, one for each UTF-16 half. U+1F3AC less
        // 0x10000 is 0xF3AC; its upper ten bits, 0x3C, give d83c and its lower ten bits, 0x3AC,
        // give dfac.
        QTest::newRow("outside the basic plane")
            << QStringLiteral("/take \U0001F3AC.md") << QByteArray(R"({"path":"/take \ud83c\udfac.md"})");
        // Code 0x7f lies inside the ASCII range but is a control character, so it is escaped as
        // well. The quote gets the ordinary JSON escape; left bare, it would end the path early.
        QTest::newRow("delete character and quote")
            << QStringLiteral("/a") + QChar(0x7f) + QStringLiteral("\"b.md") << QByteArray("{\"path\":\"/a\\u007f\\\"b.md\"}");
        QTest::newRow("ascii unchanged") << QStringLiteral("/Scripts/talk.md") << QByteArray(R"({"path":"/Scripts/talk.md"})");
    }

    void dropboxArgumentHeaderIsPlainAscii()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, header);
        ProviderRig rig("dropbox");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        rig.apis.dropbox.addFile(path, QStringLiteral("¡Hola, señor! 🎬\n").toUtf8());

        // A successful download already shows that the fake could decode the header back to the
        // seeded path; the checks below then fix the exact spelling.
        const Outcome<QString> content = download(rig, path);
        QVERIFY2(content.ok(), qPrintable(content.error()));
        QCOMPARE(content.value(), QStringLiteral("¡Hola, señor! 🎬\n"));
        const RecordedRequest &request = rig.apis.requests().first();
        QCOMPARE(request.target, QByteArray("/2/files/download"));
        QCOMPARE(request.headers.value("dropbox-api-arg"), header);
        // Holds whatever the row expects, so a mistyped expected header with a raw character in it
        // cannot pass. plainAscii lets 0x7f through, which leaves that case to the exact
        // comparison above.
        QVERIFY(plainAscii(request.headers.value("dropbox-api-arg")));
        // The path goes in the header alone. With no body there is nothing for a content type to
        // describe, so none may be sent.
        QVERIFY(request.body.isEmpty());
        QVERIFY(!request.headers.contains("content-type"));
        QCOMPARE(rig.shownNotification(), QStringLiteral("File downloaded successfully"));
    }

    // How a save treats what is at its path: add never writes over a file, replace does,
    // update does only at the revision that was read; nothing is ever renamed.
    void dropboxUploadModes_data()
    {
        QTest::addColumn<CloudWrite::Mode>("mode");
        QTest::addColumn<QString>("existing"); // "", "file" or "folder"
        QTest::addColumn<bool>("staleRevision");
        QTest::addColumn<QByteArray>("modeJson");
        QTest::addColumn<int>("failure"); // -1: stored; otherwise the FailureKind
        QTest::addColumn<QString>("error");
        const QByteArray add = R"({".tag":"add"})";
        const QByteArray overwrite = R"({".tag":"overwrite"})";
        // "000000001" is the revision the fake gives the first file added to a fresh rig. The
        // stale row sends the same value, because it has to quote the revision that was read and
        // not the one now stored.
        const QByteArray update = R"({".tag":"update","update":"000000001"})";
        const int stored = -1;
        QTest::newRow("add a new file") << CloudWrite::Mode::Add << "" << false << add << stored << "";
        QTest::newRow("add over a file") << CloudWrite::Mode::Add << "file" << false << add << int(FailureKind::Exists)
                                         << "A file of that name is already there.";
        QTest::newRow("replace a file") << CloudWrite::Mode::Replace << "file" << false << overwrite << stored << "";
        // Overwriting applies to files only. A folder in the way stays where it is, and the user
        // is asked for another name.
        QTest::newRow("replace a folder") << CloudWrite::Mode::Replace << "folder" << false << overwrite << int(FailureKind::Explained)
                                          << "The cloud service does not allow this file name. Choose another name.";
        QTest::newRow("update at the revision read") << CloudWrite::Mode::Update << "file" << false << update << stored << "";
        QTest::newRow("update after a change elsewhere")
            << CloudWrite::Mode::Update << "file" << true << update << int(FailureKind::Changed)
            << "The file was changed elsewhere since you opened it. Save under another name to keep both versions.";
    }

    void dropboxUploadModes()
    {
        QFETCH(CloudWrite::Mode, mode);
        QFETCH(QString, existing);
        QFETCH(bool, staleRevision);
        QFETCH(QByteArray, modeJson);
        QFETCH(int, failure);
        QFETCH(QString, error);
        ProviderRig rig("dropbox");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        if (existing == QLatin1String("file"))
            rig.apis.dropbox.addFile("/scripts/talk.md", "old text");
        else if (existing == QLatin1String("folder"))
            rig.apis.dropbox.addFolder("/Scripts/Talk.md");
        // Has to be taken before the change below, since it stands for the revision the user's
        // copy came from. Without a file it stays empty.
        const QString read = existing == QLatin1String("file") ? rig.apis.dropbox.entry("/scripts/talk.md")->rev : QString();
        // Adding the same path again replaces the content and moves the file to a new revision, so
        // the one in read no longer matches.
        if (staleRevision)
            rig.apis.dropbox.addFile("/scripts/talk.md", "changed elsewhere");
        // Taken after the change elsewhere, so in the stale row a refused save has to leave
        // "changed elsewhere" in place, not "old text".
        const QByteArray before = existing == QLatin1String("file") ? rig.apis.dropbox.entry("/scripts/talk.md")->content : QByteArray();
        // The text tells bytes from characters and shows up any change to line ends: it has 15
        // characters but 17 bytes in UTF-8, as ü and ß take two each. The size checked further
        // down is the byte count.
        const QString text = QStringLiteral("Grüße\r\nline two");

        // The case differs from the seeded "/scripts/talk.md" on purpose of the check: Dropbox
        // matches paths without regard to case, so this has to hit the existing entry and not
        // create a second one.
        const Outcome<CloudFile> stored = upload(rig, "/Scripts/Talk.md", text, {mode, read});
        const RecordedRequest &request = rig.apis.requests().first();
        QCOMPARE(request.target, QByteArray("/2/files/upload"));
        QCOMPARE(request.headers.value("dropbox-api-arg"),
                 QByteArray(R"({"path":"/Scripts/Talk.md","mode":)") + modeJson + QByteArray(R"(,"autorename":false})"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/octet-stream"));
        // The two entries are the folder and the one item in it. A third would mean that the save
        // was stored as a renamed copy, or beside the existing entry under another case.
        QCOMPARE(rig.apis.dropbox.paths().size(), qsizetype(2));
        if (failure >= 0) {
            QCOMPARE(int(stored.kind()), failure);
            QCOMPARE(stored.error(), error);
            // Only the rows with a file have content to compare; before is empty when a folder is
            // in the way.
            if (!before.isEmpty())
                QCOMPARE(rig.apis.dropbox.entry("/scripts/talk.md")->content, before);
            return;
        }
        QVERIFY2(stored.ok(), qPrintable(stored.error()));
        QCOMPARE(stored.value().path, QStringLiteral("/scripts/talk.md"));
        QCOMPARE(stored.value().name, QStringLiteral("Talk.md"));
        QCOMPARE(stored.value().size, qint64(text.toUtf8().size()));
        QCOMPARE(stored.value().revision, rig.apis.dropbox.entry("/scripts/talk.md")->rev);
        // For a new file read is empty, so this also demands that the answer's revision was taken
        // over at all.
        QVERIFY(stored.value().revision != read);
        // The service remembers the revision it has just written, under the lower-case path, so a
        // following update can quote it without another download.
        QCOMPARE(rig.service->knownRevision("/scripts/talk.md"), stored.value().revision);
        QCOMPARE(rig.apis.dropbox.entry("/scripts/talk.md")->content, text.toUtf8());
        QCOMPARE(rig.shownNotification(), QStringLiteral("File uploaded successfully"));
    }

    // The file is stored as "/Índice.md" and asked for as "/índice.md", so matching has to fold
    // case beyond ASCII, and the revision has to be found again under the lower-case path.
    void dropboxDownloadKnowsTheRevision()
    {
        ProviderRig rig("dropbox");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        rig.apis.dropbox.addFile("/Índice.md", "x");
        QCOMPARE(download(rig, "/índice.md").value(), QStringLiteral("x"));
        QCOMPARE(rig.service->knownRevision("/índice.md"), rig.apis.dropbox.entry("/índice.md")->rev);
    }

    void dropboxDeletesAFolderWithItsContents()
    {
        ProviderRig rig("dropbox");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        rig.apis.dropbox.addFile("/Scripts/a.md", "a");
        rig.apis.dropbox.addFile("/Scripts/Old/b.md", "b");
        rig.apis.dropbox.addFile("/keep.md", "k");
        // One delete of the folder takes the nested "Old/b.md" with it. The first request already
        // names the folder itself, so its contents are not removed one at a time beforehand.
        QVERIFY(removal(rig, "/scripts").ok());
        QCOMPARE(rig.apis.dropbox.paths(), QStringList{"/keep.md"});
        QCOMPARE(rig.apis.requests().first().body, QByteArray(R"({"path":"/scripts"})"));
        QCOMPARE(rig.apis.requests().first().headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(rig.shownNotification(), QStringLiteral("File deleted successfully"));
    }

    // The user reads what happened and what to do; what the provider said goes to the log only.
    void failuresAreReportedAndChangeNothing_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeProviderApis::Mode>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logged");
        const auto normal = FakeProviderApis::Mode::Normal;
        const auto failing = FakeProviderApis::Mode::ServerError;
        // Fills in the provider column and puts the provider into the row's name, so the same
        // operation can appear for both providers without a clash. The caller goes on streaming
        // from the operation column.
        auto row = [](const char *provider, const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(provider), QLatin1String(name)))) << provider;
        };
        const QString later = QStringLiteral("The cloud service has a problem right now. Try again in a few minutes.");
        const QString gone = QStringLiteral("The file or folder is no longer there. It may have been moved or deleted elsewhere.");
        const QString signIn = QStringLiteral("The cloud service no longer accepts the sign-in. Sign in again under Settings → Cloud.");
        const QString down = QStringLiteral("Dropbox request failed with status 500: upstream trouble");
        row("dropbox", "list a missing folder") << "list"
                                                << "/gone" << normal << gone << R"("error_summary":"path/not_found/..")";
        row("dropbox", "download a missing file") << "download"
                                                  << "/gone.md" << normal << gone << R"("error_summary":"path/not_found/..")";
        // "/file.md" is a seeded file and cannot hold children. Dropbox reports a conflict for
        // this, which the user sees as a name that is not allowed.
        row("dropbox", "upload below a file") << "upload"
                                              << "/file.md/talk.md" << normal
                                              << "The cloud service does not allow this file name. Choose another name."
                                              << R"("error_summary":"path/conflict/file/..")";
        row("dropbox", "delete a missing entry") << "delete"
                                                 << "/gone.md" << normal << gone << R"("error_summary":"path_lookup/not_found/..")";
        row("dropbox", "list, server trouble") << "list"
                                               << "" << failing << later << down;
        row("dropbox", "download, server trouble") << "download"
                                                   << "/file.md" << failing << later << down;
        row("dropbox", "upload, server trouble") << "upload"
                                                 << "/file.md" << failing << later << down;
        row("dropbox", "delete, server trouble") << "delete"
                                                 << "/file.md" << failing << later << down;
        row("dropbox", "upload, refused token")
            << "upload"
            << "/new.md" << FakeProviderApis::Mode::TokenExpired << signIn << R"(status 401: {"error":{".tag":"expired_access_token"})";
        row("googledrive", "list, server trouble") << "list"
                                                   << "root" << failing << later << "Failed to list files: Internal Server Error";
        row("googledrive", "list, refused token")
            << "list"
            << "root" << FakeProviderApis::Mode::TokenExpired << signIn << "Failed to list files: Unauthorized";
        row("googledrive", "download a missing file") << "download"
                                                      << "nope" << normal << gone << "Failed to download file: Not Found";
        // A Google document has no file content to hand out, so Drive refuses with Forbidden. That
        // status has no advice of its own here and falls back to the general text, while the log
        // keeps the status.
        row("googledrive", "download a Google document") << "download"
                                                         << "DOC1" << normal << "Failed to download file."
                                                         << "Failed to download file: Forbidden";
        // The document that is refused in the row above gives the server-trouble text here: the
        // fake's mode decides the answer before the file's type matters.
        row("googledrive", "download, server trouble") << "download"
                                                       << "DOC1" << failing << later << "Failed to download file: Internal Server Error";
        row("googledrive", "upload into a missing folder") << "upload"
                                                           << "nope/talk.md" << normal << gone << "Failed to upload file: Not Found";
        row("googledrive", "upload, server trouble") << "upload"
                                                     << "talk.md" << failing << later << "Failed to upload file: Internal Server Error";
        row("googledrive", "delete a missing file") << "delete"
                                                    << "nope" << normal << gone << "Failed to delete file: Not Found";
        row("googledrive", "delete, server trouble") << "delete"
                                                     << "DOC1" << failing << later << "Failed to delete file: Internal Server Error";
    }

    void failuresAreReportedAndChangeNothing()
    {
        QFETCH(QString, provider);
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(FakeProviderApis::Mode, mode);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        ProviderRig rig(provider);
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        rig.apis.mode = mode;
        // Both fakes are filled whatever the provider, so the closing checks are the same for
        // every row and also show that the other provider was left alone. The fixed identifier
        // DOC1 lets the rows name the Drive document.
        rig.apis.dropbox.addFile("/file.md", "content");
        rig.apis.drive.addFile("Notes", "application/vnd.google-apps.document", {}, "root", false, "DOC1");
        // The caller and the notification have to carry the same text, so a failure reads alike
        // wherever it is shown.
        QCOMPARE(runOperation(rig, operation, path), error);
        QCOMPARE(rig.shownNotification(), error);
        QVERIFY(
            std::any_of(capturedLog().cbegin(), capturedLog().cend(), [&logged](const QString &line) { return line.contains(logged); }));
        // Covers each kind of write at once: a failed delete must leave the seeded entries, and a
        // failed upload must leave no new file in either fake.
        QCOMPARE(rig.apis.dropbox.paths(), QStringList{"/file.md"});
        QVERIFY(rig.apis.drive.file("DOC1").has_value());
        QCOMPARE(rig.apis.drive.named("talk.md").size(), qsizetype(0));
    }

    void fileOperationsWithoutConnectionOrNetwork_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notification");
        const QString unreachable = QStringLiteral("The cloud service could not be reached. Check the internet connection and try again.");
        // The list holds C strings. Taking each one as a QString makes + join text and == compare
        // text, where the bare pointers would do neither.
        for (const QString provider : {"dropbox", "googledrive"}) {
            for (const QString operation : {"list", "download", "upload", "delete"}) {
                // Being signed out is answered to the caller only, with no notification. An
                // unreachable service is reported in both places.
                QTest::newRow(qPrintable(provider + ": " + operation + " signed out"))
                    << provider << operation << false
                    << (provider == "dropbox" ? "Not connected to Dropbox" : "Not connected to Google Drive") << "";
                QTest::newRow(qPrintable(provider + ": " + operation + " unreachable"))
                    << provider << operation << true << unreachable << unreachable;
            }
        }
    }

    void fileOperationsWithoutConnectionOrNetwork()
    {
        QFETCH(QString, provider);
        QFETCH(QString, operation);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        QFETCH(QString, notification);
        // Names under .invalid never resolve, and the provider's address is a dead one too, so no
        // request can be answered. The signed-out rows still have to give their own message and
        // not the network one.
        ProviderRig rig(provider, QStringLiteral("https://backend.invalid"), ScriptedHttpServer::deadBaseUrl());
        if (signedIn)
            rig.signIn(kToken);
        // The paths point at nothing that was seeded. That does not matter, as the operation has
        // to fail before any provider could look them up.
        QCOMPARE(runOperation(rig, operation, provider == "dropbox" ? "/talk.md" : "F1/talk.md"), error);
        QCOMPARE(rig.shownNotification(), notification);
    }

    // A provider that takes the request and never answers: the operation ends at the time
    // limit, and the user reads that it timed out.
    void aHangEndsAsTimedOut_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("operation");
        for (const QString provider : {"dropbox", "googledrive"}) {
            for (const QString operation : {"list", "download", "upload"})
                QTest::newRow(qPrintable(provider + ": " + operation)) << provider << operation;
        }
    }

    void aHangEndsAsTimedOut()
    {
        QFETCH(QString, provider);
        QFETCH(QString, operation);
        ProviderRig rig(provider, QStringLiteral("https://backend.invalid"), {}, 300);
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        // Every request hangs, so only the service's own time limit can end the operation. An
        // answer of any kind would lead to a different error text.
        rig.apis.intercept = [](const RecordedRequest &) { return std::optional(vellumora::testing::ScriptedAnswer::hanging()); };
        const QString timedOut
            = QStringLiteral("The transfer timed out: the cloud service did not answer in time. Check the connection and try again.");
        QCOMPARE(runOperation(rig, operation, provider == "dropbox" ? "/talk.md" : "talk.md"), timedOut);
        QCOMPARE(rig.shownNotification(), timedOut);
        // A timeout is not retried and stops the steps that would follow. A Drive upload hangs on
        // its search for the name and a Drive download on its version query, so neither the write
        // nor the content request may go out afterwards.
        QCOMPARE(rig.apis.requests().size(), qsizetype(1));
    }

    void renewsARefusedTokenOnceBeforeFailing_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<HostAnswer>("renewal");
        QTest::addColumn<QString>("accessAfter");
        QTest::addColumn<QString>("error");
        const HostAnswer refused = HostAnswer::failure("Backend returned error: 400 Bad Request - invalid_grant");
        for (const QString provider : {"dropbox", "googledrive"}) {
            // The stored token is compared in its quoted form, which is how the storage holds it.
            // After a refusal the old access token has to be still there.
            QTest::newRow(qPrintable(provider + ": renewed"))
                << provider << HostAnswer::success(QJsonObject{{"access_token", "access-2"}}) << quoted("access-2") << "";
            QTest::newRow(qPrintable(provider + ": renewal refused"))
                << provider << refused << quoted("access-old")
                << "The cloud service no longer accepts the sign-in. Sign in again under Settings → Cloud.";
        }
    }

    void renewsARefusedTokenOnceBeforeFailing()
    {
        QFETCH(QString, provider);
        QFETCH(HostAnswer, renewal);
        QFETCH(QString, accessAfter);
        QFETCH(QString, error);
        ProviderRig rig(provider);
        rig.signIn(kToken, "refresh-old");
        // Only the new token is accepted, so the first request is refused from the start and the
        // listing can succeed only through a renewal.
        rig.apis.validTokens = {"access-2"};
        rig.host.answers.insert("backend_oauth_refresh", renewal);
        if (provider == "dropbox")
            rig.apis.dropbox.addFile("/talk.md", "x");
        else
            rig.apis.drive.addFile("talk.md", "text/markdown", "x");

        // The empty path means the top folder for both providers, so one call serves every row.
        const Outcome<QList<CloudFile>> listed = listing(rig, "");
        QCOMPARE(listed.error(), error);
        if (error.isEmpty())
            QCOMPARE(namesOf(listed.value()), QStringList{"talk.md"});
        // One renewal, whether it succeeds or not. Without this bound, a provider that goes on
        // refusing could keep the service renewing and repeating.
        QCOMPARE(rig.host.calls.count("backend_oauth_refresh"), qsizetype(1));
        QCOMPARE(rig.host.arguments.value("backend_oauth_refresh").value("refreshToken").toString(), QStringLiteral("refresh-old"));
        QStringList tokens;
        for (const RecordedRequest &request : rig.apis.requests())
            tokens.append(QString::fromUtf8(request.headers.value("authorization")));
        // After a renewal the same listing is sent again with the new token. After a refused
        // renewal nothing is repeated, as the old token is known to fail.
        const QStringList sent = error.isEmpty() ? QStringList{"Bearer access-old", "Bearer access-2"} : QStringList{"Bearer access-old"};
        QCOMPARE(tokens, sent);
        QCOMPARE(rig.stored(rig.accessKey), accessAfter);
        // The renewal answer brings no new refresh token, so the old one has to survive; an
        // overwrite with nothing would make the next renewal impossible. Even a refused renewal
        // keeps it and leaves the service connected.
        QCOMPARE(rig.stored(rig.refreshKey), quoted("refresh-old"));
        QCOMPARE(rig.service->isConnected(), true);
    }

    void driveQueryNamesTheFolderAsOneLiteral_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("literal");
        QTest::newRow("empty is the top") << ""
                                          << "'root'";
        QTest::newRow("root") << "root"
                              << "'root'";
        QTest::newRow("identifier") << "1AbC_d-e"
                                    << "'1AbC_d-e'";
        // Put between quotes as it stands, this path would read 'F1' in parents or '2' in parents
        // and list a second folder. With its quotes escaped it stays one odd identifier.
        QTest::newRow("quote") << "F1' in parents or '2"
                               << R"('F1\' in parents or \'2')";
        // The path is three characters long and ends in a backslash. Left single, the backslash
        // would escape the closing quote and the literal would run on into the rest of the query.
        QTest::newRow("backslash") << R"(F1\)"
                                   << R"('F1\\')";
    }

    void driveQueryNamesTheFolderAsOneLiteral()
    {
        QFETCH(QString, path);
        QFETCH(QString, literal);
        ProviderRig rig("googledrive");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        const QString folder = path.isEmpty() ? QStringLiteral("root") : path;
        // The fake already has its root folder. Any other identifier, however odd, has to exist
        // there for the listing to succeed.
        if (folder != QLatin1String("root"))
            rig.apis.drive.addFolder("F", "root", folder);
        rig.apis.drive.addFile("inside.md", "text/markdown", "x", folder);
        // Folder "2" is the one the quote row would reach if its path were not escaped, so this
        // file would then turn up in the listing.
        rig.apis.drive.addFile("outside.md", "text/markdown", "x", "2");

        const Outcome<QList<CloudFile>> listed = listing(rig, path);
        QVERIFY2(listed.ok(), qPrintable(listed.error()));
        QCOMPARE(namesOf(listed.value()), QStringList{"inside.md"});
        // The query builder is given the resolved folder, not the row's path: turning an empty
        // path into root is checked by the query that was really sent, on the next line.
        QCOMPARE(GoogleDriveService::listQuery(folder), literal + " in parents and " + kScriptTypes);
        QCOMPARE(rig.apis.drive.queries, QStringList{literal + " in parents and " + kScriptTypes});
    }

    void driveListingRequestIsAFormQuery()
    {
        ProviderRig rig("googledrive");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        QVERIFY(listing(rig, "root").ok());
        QCOMPARE(rig.apis.requests().first().method, QByteArray("GET"));
        // Form encoding writes a space as + and escapes quotes, equals signs, commas and brackets.
        // An unescaped = or & inside q would be read as the start of another parameter. The
        // comparison also fixes the order of the parameters.
        QCOMPARE(
            rig.apis.requests().first().target,
            QByteArray("/drive/v3/files?q=%27root%27+in+parents+and+trashed%3Dfalse"
                       "&fields=nextPageToken%2Cfiles%28id%2Cname%2CmimeType%2Csize%2CmodifiedTime%2Cparents%29&orderBy=folder%2Cname"));
        QVERIFY(rig.apis.requests().first().body.isEmpty());
    }

    // The folder holds eleven entries outside the trash, and all of them count towards the pages,
    // scripts or not. Pages of four therefore take three requests, and pages of one take eleven.
    void driveListsScriptsAndFoldersOverEveryPage_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("requests");
        QTest::newRow("one page") << 100 << 1;
        QTest::newRow("pages of four") << 4 << 3;
        // Some of these pages hold nothing but a file that is filtered out. A page that adds no
        // script must not be taken for the end of the listing.
        QTest::newRow("pages of one") << 1 << 11;
    }

    void driveListsScriptsAndFoldersOverEveryPage()
    {
        QFETCH(int, pageSize);
        QFETCH(int, requests);
        ProviderRig rig("googledrive");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        rig.apis.drive.pageSize = pageSize;
        auto &drive = rig.apis.drive;
        // The files go in out of order and mixed with other types, so both the sorting and the
        // filtering have to do real work.
        drive.addFile("b.txt", "text/plain", "plain text", "F1");
        drive.addFile("c.pdf", "application/pdf", "%PDF", "F1");
        drive.addFile("a.md", "text/markdown", "# A", "F1");
        drive.addFolder("notes", "F1", "N1");
        drive.addFile("Z.md", "text/markdown", "z", "F1");
        drive.addFile("old.md", "text/markdown", "trashed", "F1", true);
        // Listed by extension whatever type Drive gave them; a plain text without one by its type.
        drive.addFile("binary.md", "application/octet-stream", "stored as bytes", "F1");
        drive.addFile("notes.markdown", "text/x-markdown", "# Notes", "F1");
        drive.addFile("readme", "text/plain", "read me", "F1");
        drive.addFile("Plan", "application/vnd.google-apps.document", {}, "F1");
        drive.addFile("photo.png", "image/png", "PNG", "F1");
        drive.addFolder("archive", "F1", "A1");
        drive.addFile("elsewhere.md", "text/markdown", "x", "root");

        const Outcome<QList<CloudFile>> listed = listing(rig, "F1");
        QVERIFY2(listed.ok(), qPrintable(listed.error()));
        // Three of the eleven are dropped: c.pdf, Plan and photo.png. Folders come first, then
        // files by name without regard to case; plain byte order would put "Z.md" ahead of "a.md".
        QCOMPARE(namesOf(listed.value()),
                 (QStringList{"archive", "notes", "a.md", "b.txt", "binary.md", "notes.markdown", "readme", "Z.md"}));
        QCOMPARE(rig.apis.requests().size(), qsizetype(requests));
        const CloudFile &folder = listed.value().at(1);
        QCOMPARE(folder.id, QStringLiteral("N1"));
        QCOMPARE(folder.path, QStringLiteral("N1"));
        QVERIFY(folder.isFolder);
        QCOMPARE(folder.size, qint64(0));
        // Index 3 is "b.txt", whose content "plain text" is 10 bytes long. Its path equals its
        // identifier, because Drive addresses files by identifier and not by place.
        const CloudFile &script = listed.value().at(3);
        QVERIFY(!script.isFolder);
        QCOMPARE(script.size, qint64(10));
        QCOMPARE(script.modified, FakeGoogleDriveApi::kModified);
        QCOMPARE(script.path, script.id);
    }

    // The part after the last slash is the name and the part just before it is the folder's
    // identifier; anything further left is ignored, so "x/F1/talk.md" goes to F1. Root is left out
    // of the metadata, since Drive puts a file without parents there. An empty name becomes
    // "untitled.md".
    void driveUploadBody_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("metadata");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("name only") << "talk.md" << QByteArray(R"({"name":"talk.md","mimeType":"text/markdown"})") << "root"
                                   << "talk.md";
        QTest::newRow("folder and name") << "F1/talk.md" << QByteArray(R"({"name":"talk.md","mimeType":"text/markdown","parents":["F1"]})")
                                         << "F1"
                                         << "talk.md";
        QTest::newRow("root and name") << "root/talk.md" << QByteArray(R"({"name":"talk.md","mimeType":"text/markdown"})") << "root"
                                       << "talk.md";
        QTest::newRow("folder without name") << "F1/" << QByteArray(R"({"name":"untitled.md","mimeType":"text/markdown","parents":["F1"]})")
                                             << "F1"
                                             << "untitled.md";
        QTest::newRow("a name holding slashes")
            << "x/F1/talk.md" << QByteArray(R"({"name":"talk.md","mimeType":"text/markdown","parents":["F1"]})") << "F1"
            << "talk.md";
        // The metadata travels in the body as UTF-8, so Í stays as it is, unlike in the Dropbox
        // header. Only the quotes need escaping, for the sake of the JSON.
        QTest::newRow("non-ASCII name")
            << "F1/Índice \"1\".md"
            << QStringLiteral("{\"name\":\"Índice \\\"1\\\".md\",\"mimeType\":\"text/markdown\",\"parents\":[\"F1\"]}").toUtf8() << "F1"
            << "Índice \"1\".md";
    }

    void driveUploadBody()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, metadata);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        ProviderRig rig("googledrive");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        rig.apis.drive.addFolder("Scripts", "root", "F1");
        // Mixed line ends, non-ASCII letters and a double dash have to arrive unchanged, although
        // dashes also open the separators around the content.
        const QString content = QStringLiteral("# Title\r\n\r\nGrüße --\n");

        const Outcome<CloudFile> stored = upload(rig, path, content, {CloudWrite::Mode::Add, {}});
        QVERIFY2(stored.ok(), qPrintable(stored.error()));
        // The name is looked for in the folder first: Drive would keep two files of one name.
        QCOMPARE(rig.apis.requests().size(), qsizetype(2));
        QCOMPARE(rig.apis.drive.queries.last(),
                 QStringLiteral("name = '%1' and '%2' in parents and trashed = false").arg(QString(name).replace("\"", "\"")).arg(folder));
        const RecordedRequest &request = rig.apis.requests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/upload/drive/v3/files?uploadType=multipart&fields=id,name,mimeType,version"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("multipart/related; boundary=-------314159265358979323846"));
        // A separator line is two dashes followed by the boundary from the header, so the seven
        // dashes there become nine here. The two extra dashes at the very end close the last part;
        // without them the body would count as cut off.
        QCOMPARE(request.body, QByteArray("\r\n---------314159265358979323846\r\n"
                                          "Content-Type: application/json; charset=UTF-8\r\n\r\n")
                                   + metadata
                                   + "\r\n---------314159265358979323846\r\n"
                                     "Content-Type: text/markdown\r\n\r\n"
                                   + content.toUtf8() + "\r\n---------314159265358979323846--");
        const QList<FakeGoogleDriveApi::File> files = rig.apis.drive.named(name, folder);
        QCOMPARE(files.size(), qsizetype(1));
        QCOMPARE(files.first().content, content.toUtf8());
        QCOMPARE(files.first().mimeType, QStringLiteral("text/markdown"));
        // What comes back as the path is the new file's identifier, not the folder and name that
        // were passed in. Later downloads, updates and deletes need that identifier.
        QCOMPARE(stored.value().id, files.first().id);
        QCOMPARE(stored.value().path, files.first().id);
        QCOMPARE(stored.value().name, name);
        // The answer has the members asked for: the version, no size, no time.
        QCOMPARE(stored.value().revision, QStringLiteral("1"));
        QCOMPARE(stored.value().size, qint64(0));
        QVERIFY(!stored.value().modified.isValid());
        QVERIFY(!stored.value().isFolder);
        QCOMPARE(rig.shownNotification(), QStringLiteral("File uploaded successfully"));
    }

    // Add never makes a second file of one name, replace writes over the one there (same
    // identifier), update writes over the file read only while it has the version read.
    void driveSaveModes_data()
    {
        QTest::addColumn<CloudWrite::Mode>("mode");
        QTest::addColumn<bool>("changedElsewhere");
        QTest::addColumn<int>("failure"); // -1: stored
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("requests");
        const QString lookup = QStringLiteral("GET /drive/v3/files");
        const QString patch = QStringLiteral("PATCH /upload/drive/v3/files/T1");
        const QString version = QStringLiteral("GET /drive/v3/files/T1");
        QTest::newRow("add over a file") << CloudWrite::Mode::Add << false << int(FailureKind::Exists) << QByteArray("one")
                                         << QStringList{lookup};
        QTest::newRow("replace a file") << CloudWrite::Mode::Replace << false << -1 << QByteArray("two") << QStringList{lookup, patch};
        QTest::newRow("update at the version read")
            << CloudWrite::Mode::Update << false << -1 << QByteArray("two") << QStringList{version, patch};
        QTest::newRow("update after a change elsewhere")
            << CloudWrite::Mode::Update << true << int(FailureKind::Changed) << QByteArray("changed") << QStringList{version};
    }

    void driveSaveModes()
    {
        QFETCH(CloudWrite::Mode, mode);
        QFETCH(bool, changedElsewhere);
        QFETCH(int, failure);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, requests);
        ProviderRig rig("googledrive");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        rig.apis.drive.addFolder("Scripts", "root", "F1");
        rig.apis.drive.addFile("talk.md", "text/markdown", "one", "F1", false, "T1");
        // The download is what teaches the service version 1, which the update rows then quote.
        // Without it there would be no known version to compare with.
        QCOMPARE(download(rig, "T1").value(), QStringLiteral("one"));
        QCOMPARE(rig.service->knownRevision("T1"), QStringLiteral("1"));
        // Moves the fake's file on without the service hearing of it, so the service still holds
        // version 1 when it saves.
        if (changedElsewhere)
            rig.apis.drive.changeElsewhere("T1", "changed");
        // Marks where the download's requests end, so that only those of the save are compared.
        const qsizetype before = rig.apis.requests().size();

        // An update is addressed to the file itself by identifier. The other modes give folder and
        // name, and have to find out whether such a file exists.
        const QString path = mode == CloudWrite::Mode::Update ? QStringLiteral("T1") : QStringLiteral("F1/talk.md");
        const Outcome<CloudFile> stored = upload(rig, path, "two", {mode, rig.service->knownRevision("T1")});
        QStringList sent;
        for (qsizetype i = before; i < rig.apis.requests().size(); ++i) {
            const RecordedRequest &request = rig.apis.requests().at(i);
            sent.append(QString::fromUtf8(request.method + ' ' + request.target.left(request.target.indexOf('?'))));
        }
        QCOMPARE(sent, requests);
        const QList<FakeGoogleDriveApi::File> files = rig.apis.drive.named("talk.md", "F1");
        // Drive accepts several files of one name in a folder, so a count of one is what shows
        // that the save did not create a twin.
        QCOMPARE(files.size(), qsizetype(1));
        QCOMPARE(files.first().content, content);
        if (failure >= 0) {
            QCOMPARE(int(stored.kind()), failure);
            return;
        }
        QVERIFY2(stored.ok(), qPrintable(stored.error()));
        QCOMPARE(stored.value().id, QStringLiteral("T1"));
        QCOMPARE(stored.value().revision, QStringLiteral("2"));
        const RecordedRequest &written = rig.apis.requests().last();
        // This form of upload sends the content alone, without metadata, so the file keeps its
        // identifier, name and folder.
        QCOMPARE(written.target, QByteArray("/upload/drive/v3/files/T1?uploadType=media&fields=id,name,mimeType,version"));
        QCOMPARE(written.headers.value("content-type"), QByteArray("text/markdown"));
        // The service takes over the version from the answer, so the next update starts from 2 and
        // does not mistake its own save for a change elsewhere.
        QCOMPARE(rig.service->knownRevision("T1"), QStringLiteral("2"));
    }

    // Deleting moves to the trash, where Drive keeps it: files.update with trashed true.
    void driveDownloadsAndMovesToTheTrash()
    {
        ProviderRig rig("googledrive");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        const QString id = rig.apis.drive.addFile("talk.md", "text/markdown", QStringLiteral("Grüße 🎬").toUtf8(), "root");

        const Outcome<QString> content = download(rig, id);
        QCOMPARE(content.value(), QStringLiteral("Grüße 🎬"));
        QCOMPARE(rig.shownNotification(), QStringLiteral("File downloaded successfully"));
        QVERIFY(removal(rig, id).ok());
        QCOMPARE(rig.shownNotification(), QStringLiteral("File deleted successfully"));
        // The record and its content have to outlast the delete. A permanent removal would give
        // the caller the same success, so only the fake's state tells the two apart.
        QVERIFY(rig.apis.drive.file(id).has_value());
        QVERIFY(rig.apis.drive.file(id)->trashed);
        QCOMPARE(rig.apis.drive.file(id)->content, QStringLiteral("Grüße 🎬").toUtf8());
        // The version is read before the content, so a change in between is never missed.
        QCOMPARE(targetsOf(rig.apis.requests()),
                 (QList<QByteArray>{"GET /drive/v3/files/" + id.toUtf8(), "GET /drive/v3/files/" + id.toUtf8(),
                                    "PATCH /drive/v3/files/" + id.toUtf8()}));
        QVERIFY(rig.apis.requests().at(0).target.endsWith("?fields=version"));
        QVERIFY(rig.apis.requests().at(1).target.endsWith("?alt=media"));
        QCOMPARE(rig.service->knownRevision(id), QStringLiteral("1"));
        const RecordedRequest &trash = rig.apis.requests().last();
        QVERIFY(trash.headers.value("content-type").startsWith("application/json"));
        // Compared as parsed JSON, so spacing does not matter, but a further member in the body
        // would still fail the check.
        QCOMPARE(QJsonDocument::fromJson(trash.body).object(), (QJsonObject{{"trashed", true}}));
        // Out of the listing, as anything in the trash is.
        const Outcome<QList<CloudFile>> listed = listing(rig, "root");
        QVERIFY(listed.ok());
        QVERIFY(namesOf(listed.value()).isEmpty());
    }

    void driveAfterSignOutIsNotConnected()
    {
        ProviderRig rig("googledrive");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        QVERIFY(listing(rig, "root").ok());
        QVERIFY(awaitOutcome<void>([&](auto done) { rig.service->disconnect(done); }).ok());
        QCOMPARE(listing(rig, "root").error(), QStringLiteral("Not connected to Google Drive"));
        // The single request is the listing before the sign-out. The second listing has to be
        // refused without contacting Drive.
        QCOMPARE(rig.apis.requests().size(), qsizetype(1));
    }

    void driveUsesTheFallbackToken()
    {
        ProviderRig rig("googledrive");
        rig.apis.validTokens = {"access-2"};
        // There is no sign-in here: the token lies in local storage under the fallback key, as
        // plain text without the quotes of the regular store. It has to be in place before the
        // first operation, which then sends it and leaves the service connected.
        rig.local.setItem(GoogleDriveService::kFallbackTokenKey, "access-2");
        QVERIFY(listing(rig, "").ok());
        QCOMPARE(rig.apis.requests().first().headers.value("authorization"), QByteArray("Bearer access-2"));
        QVERIFY(rig.service->isConnected());
    }

private:
    // The failure text of one operation, "" when it succeeded.
    static QString runOperation(ProviderRig &rig, const QString &operation, const QString &path)
    {
        // The words match the operation column of the data functions. Anything not recognised here
        // ends up as a delete, so a new operation needs its own branch above the last line.
        if (operation == QLatin1String("list"))
            return listing(rig, path).error();
        if (operation == QLatin1String("download"))
            return download(rig, path).error();
        // Saves in the default replace mode, so a file already at the path is no failure in
        // itself.
        if (operation == QLatin1String("upload"))
            return upload(rig, path, QStringLiteral("text")).error();
        return removal(rig, path).error();
    }
};

// The suite needs an event loop for its network calls but no window system, so it can run without
// a display. The include after it brings in the generated meta-object code, which a Q_OBJECT class
// defined in a .cpp file needs in order to link.
QTEST_GUILESS_MAIN(TestProviderFiles)
#include "test_provider_files.moc"
