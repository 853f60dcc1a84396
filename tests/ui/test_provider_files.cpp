#include "ui/provider_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vellumora::ui;
using vellumora::fakes::HostAnswer;
using vellumora::testing::FakeDropboxApi;
using vellumora::testing::FakeGoogleDriveApi;
using vellumora::testing::FakeProviderApis;
using vellumora::testing::RecordedRequest;
using vellumora::testing::ScriptedHttpServer;

Q_DECLARE_METATYPE(vellumora::testing::FakeProviderApis::Mode)

namespace {
const QString kToken = QStringLiteral("access-old");
const QByteArray kListBody
    = R"({"path":"%1","recursive":false,"include_media_info":false,"include_deleted":false,"include_has_explicit_shared_members":false})";
// Every entry that is not in the trash: scripts are told apart by type or extension afterwards.
const QString kScriptTypes = QStringLiteral("trashed=false");
const QStringList kSecrets{"access-old", "refresh-old", "access-2"};

QStringList namesOf(const QList<CloudFile> &files)
{
    QStringList names;
    for (const CloudFile &file : files)
        names.append(file.name);
    return names;
}

QList<QByteArray> targetsOf(const QList<RecordedRequest> &requests)
{
    QList<QByteArray> targets;
    for (const RecordedRequest &request : requests)
        targets.append(request.method + ' ' + request.target.split('?').first());
    return targets;
}

bool plainAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

Outcome<QList<CloudFile>> listing(ProviderRig &rig, const QString &path)
{
    return awaitOutcome<QList<CloudFile>>([&](auto done) { rig.service->listFiles(path, done); });
}

Outcome<QString> download(ProviderRig &rig, const QString &path)
{
    return awaitOutcome<QString>([&](auto done) { rig.service->downloadFile(path, done); });
}

Outcome<CloudFile> upload(ProviderRig &rig, const QString &path, const QString &content)
{
    return awaitOutcome<CloudFile>([&](auto done) { rig.service->uploadFile(path, content, done); });
}

Outcome<void> removal(ProviderRig &rig, const QString &id)
{
    return awaitOutcome<void>([&](auto done) { rig.service->deleteFile(id, done); });
}

} // namespace

class TestProviderFiles : public QObject
{
    Q_OBJECT
private slots:
    void init() { capturedLog().clear(); }

    void cleanup()
    {
        for (const QString &line : capturedLog())
            for (const QString &secret : kSecrets)
                QVERIFY2(!line.contains(secret), qPrintable("a token reached the log: " + line));
    }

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
        QTest::newRow("three pages") << "/drafts" << 2 << drafts << QList<QByteArray>{first, more, more};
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
        rig.apis.dropbox.addFolder("/Drafts/empty");
        for (const char *name : {"a.md", "B.md", "c.md", "d.md", "e.md"})
            rig.apis.dropbox.addFile(QStringLiteral("/Drafts/") + QLatin1String(name), "x");

        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const Outcome<QList<CloudFile>> listed = listing(rig, path);
        QVERIFY2(listed.ok(), qPrintable(listed.error()));
        QCOMPARE(namesOf(listed.value()), names);
        QCOMPARE(targetsOf(rig.apis.requests()), targets);
        const RecordedRequest &request = rig.apis.requests().first();
        QCOMPARE(request.body, QString::fromLatin1(kListBody).arg(path).toUtf8());
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        for (const CloudFile &file : listed.value()) {
            QCOMPARE(file.id, file.path);
            QCOMPARE(file.path, (path.isEmpty() ? QString() : path) + '/' + file.name.toLower());
            if (file.isFolder) {
                QCOMPARE(file.size, qint64(0));
                QVERIFY(file.modified >= before && file.modified <= QDateTime::currentDateTimeUtc());
            } else {
                QCOMPARE(file.modified, FakeDropboxApi::kModified);
                QVERIFY(file.size > 0);
            }
        }
    }

    void dropboxArgumentHeaderIsPlainAscii_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("accented") << QStringLiteral("/Índice.md") << QByteArray(R"({"path":"/\u00cdndice.md"})");
        QTest::newRow("outside the basic plane")
            << QStringLiteral("/take \U0001F3AC.md") << QByteArray(R"({"path":"/take \ud83c\udfac.md"})");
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

        const Outcome<QString> content = download(rig, path);
        QVERIFY2(content.ok(), qPrintable(content.error()));
        QCOMPARE(content.value(), QStringLiteral("¡Hola, señor! 🎬\n"));
        const RecordedRequest &request = rig.apis.requests().first();
        QCOMPARE(request.target, QByteArray("/2/files/download"));
        QCOMPARE(request.headers.value("dropbox-api-arg"), header);
        QVERIFY(plainAscii(request.headers.value("dropbox-api-arg")));
        QVERIFY(request.body.isEmpty());
        QVERIFY(!request.headers.contains("content-type"));
        QCOMPARE(rig.shownNotification(), QStringLiteral("File downloaded successfully"));
    }

    void dropboxUploadReplacesAFileAndRenamesOnlyBesideAFolder_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("storedPath");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("new file") << ""
                                  << "/Scripts/Talk.md"
                                  << "/scripts/talk.md"
                                  << "Talk.md";
        QTest::newRow("existing file is replaced") << "file"
                                                   << "/Scripts/Talk.md"
                                                   << "/scripts/talk.md"
                                                   << "Talk.md";
        QTest::newRow("a folder holds the path") << "folder"
                                                 << "/Scripts/Talk.md"
                                                 << "/scripts/talk (1).md"
                                                 << "Talk (1).md";
    }

    void dropboxUploadReplacesAFileAndRenamesOnlyBesideAFolder()
    {
        QFETCH(QString, existing);
        QFETCH(QString, path);
        QFETCH(QString, storedPath);
        QFETCH(QString, storedName);
        ProviderRig rig("dropbox");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        if (existing == QLatin1String("file"))
            rig.apis.dropbox.addFile("/scripts/talk.md", "old text");
        else if (existing == QLatin1String("folder"))
            rig.apis.dropbox.addFolder("/Scripts/Talk.md");
        const QString text = QStringLiteral("Grüße\r\nline two");

        const Outcome<CloudFile> stored = upload(rig, path, text);
        QVERIFY2(stored.ok(), qPrintable(stored.error()));
        QCOMPARE(stored.value().path, storedPath);
        QCOMPARE(stored.value().id, storedPath);
        QCOMPARE(stored.value().name, storedName);
        QCOMPARE(stored.value().size, qint64(text.toUtf8().size()));
        QVERIFY(stored.value().modified.isValid());
        QVERIFY(!stored.value().isFolder);
        QCOMPARE(rig.apis.dropbox.entry(storedPath)->content, text.toUtf8());
        const RecordedRequest &request = rig.apis.requests().first();
        QCOMPARE(request.target, QByteArray("/2/files/upload"));
        QCOMPARE(request.headers.value("dropbox-api-arg"),
                 QByteArray(R"({"path":"/Scripts/Talk.md","mode":{".tag":"overwrite"},"autorename":true})"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(request.body, text.toUtf8());
        QCOMPARE(rig.shownNotification(), QStringLiteral("File uploaded successfully"));
    }

    void dropboxDeletesAFolderWithItsContents()
    {
        ProviderRig rig("dropbox");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        rig.apis.dropbox.addFile("/Scripts/a.md", "a");
        rig.apis.dropbox.addFile("/Scripts/Old/b.md", "b");
        rig.apis.dropbox.addFile("/keep.md", "k");
        QVERIFY(removal(rig, "/scripts").ok());
        QCOMPARE(rig.apis.dropbox.paths(), QStringList{"/keep.md"});
        QCOMPARE(rig.apis.requests().first().body, QByteArray(R"({"path":"/scripts"})"));
        QCOMPARE(rig.apis.requests().first().headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(rig.shownNotification(), QStringLiteral("File deleted successfully"));
    }

    void failuresAreReportedAndChangeNothing_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeProviderApis::Mode>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notification");
        const auto normal = FakeProviderApis::Mode::Normal;
        const auto failing = FakeProviderApis::Mode::ServerError;
        auto row = [](const char *provider, const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(provider), QLatin1String(name)))) << provider;
        };
        const QString down = QStringLiteral("Dropbox request failed with status 500: upstream trouble");
        row("dropbox", "list a missing folder")
            << "list"
            << "/gone" << normal
            << R"(Dropbox request failed with status 409: {"error":{".tag":"path","path":{".tag":"not_found"}},"error_summary":"path/not_found/.."})"
            << "Failed to load file list.";
        row("dropbox", "download a missing file")
            << "download"
            << "/gone.md" << normal
            << R"(Dropbox request failed with status 409: {"error":{".tag":"path","path":{".tag":"not_found"}},"error_summary":"path/not_found/.."})"
            << "Failed to download file.";
        row("dropbox", "upload below a file")
            << "upload"
            << "/file.md/talk.md" << normal
            << R"(Dropbox request failed with status 409: {"error":{".tag":"path","reason":{".tag":"conflict","conflict":{".tag":"file"}}},"error_summary":"path/conflict/file/.."})"
            << "Failed to upload file.";
        row("dropbox", "delete a missing entry")
            << "delete"
            << "/gone.md" << normal
            << R"(Dropbox request failed with status 409: {"error":{".tag":"path_lookup","path_lookup":{".tag":"not_found"}},"error_summary":"path_lookup/not_found/.."})"
            << "Failed to delete file.";
        row("dropbox", "list, server trouble") << "list"
                                               << "" << failing << down << "Failed to load file list.";
        row("dropbox", "download, server trouble") << "download"
                                                   << "/file.md" << failing << down << "Failed to download file.";
        row("dropbox", "upload, server trouble") << "upload"
                                                 << "/file.md" << failing << down << "Failed to upload file.";
        row("dropbox", "delete, server trouble") << "delete"
                                                 << "/file.md" << failing << down << "Failed to delete file.";
        row("dropbox", "upload, refused token")
            << "upload"
            << "/new.md" << FakeProviderApis::Mode::TokenExpired
            << R"(Dropbox request failed with status 401: {"error":{".tag":"expired_access_token"},"error_summary":"expired_access_token/"})"
            << "Failed to upload file.";
        row("googledrive", "list, server trouble") << "list"
                                                   << "root" << failing << "Failed to list files: Internal Server Error"
                                                   << "Failed to load file list.";
        row("googledrive", "list, refused token") << "list"
                                                  << "root" << FakeProviderApis::Mode::TokenExpired << "Failed to list files: Unauthorized"
                                                  << "Failed to load file list.";
        row("googledrive", "download a missing file") << "download"
                                                      << "nope" << normal << "Failed to download file: Not Found"
                                                      << "Failed to download file.";
        row("googledrive", "download a Google document") << "download"
                                                         << "DOC1" << normal << "Failed to download file: Forbidden"
                                                         << "Failed to download file.";
        row("googledrive", "download, server trouble") << "download"
                                                       << "DOC1" << failing << "Failed to download file: Internal Server Error"
                                                       << "Failed to download file.";
        row("googledrive", "upload into a missing folder") << "upload"
                                                           << "nope/talk.md" << normal << "Failed to upload file: Not Found"
                                                           << "Failed to upload file.";
        row("googledrive", "upload, server trouble") << "upload"
                                                     << "talk.md" << failing << "Failed to upload file: Internal Server Error"
                                                     << "Failed to upload file.";
        row("googledrive", "delete a missing file") << "delete"
                                                    << "nope" << normal << "Failed to delete file: Not Found"
                                                    << "Failed to delete file.";
        row("googledrive", "delete, server trouble") << "delete"
                                                     << "DOC1" << failing << "Failed to delete file: Internal Server Error"
                                                     << "Failed to delete file.";
    }

    void failuresAreReportedAndChangeNothing()
    {
        QFETCH(QString, provider);
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(FakeProviderApis::Mode, mode);
        QFETCH(QString, error);
        QFETCH(QString, notification);
        ProviderRig rig(provider);
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        rig.apis.mode = mode;
        rig.apis.dropbox.addFile("/file.md", "content");
        rig.apis.drive.addFile("Notes", "application/vnd.google-apps.document", {}, "root", false, "DOC1");
        QCOMPARE(runOperation(rig, operation, path), error);
        QCOMPARE(rig.shownNotification(), notification);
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
        const QMap<QString, QString> failureNotice{{"list", "Failed to load file list."},
                                                   {"download", "Failed to download file."},
                                                   {"upload", "Failed to upload file."},
                                                   {"delete", "Failed to delete file."}};
        for (const QString provider : {"dropbox", "googledrive"}) {
            for (const QString operation : {"list", "download", "upload", "delete"}) {
                QTest::newRow(qPrintable(provider + ": " + operation + " signed out"))
                    << provider << operation << false
                    << (provider == "dropbox" ? "Not connected to Dropbox" : "Not connected to Google Drive") << "";
                QTest::newRow(qPrintable(provider + ": " + operation + " unreachable"))
                    << provider << operation << true << "Connection refused" << failureNotice.value(operation);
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
        ProviderRig rig(provider, QStringLiteral("https://backend.invalid"), ScriptedHttpServer::deadBaseUrl());
        if (signedIn)
            rig.signIn(kToken);
        QCOMPARE(runOperation(rig, operation, provider == "dropbox" ? "/talk.md" : "F1/talk.md"), error);
        QCOMPARE(rig.shownNotification(), notification);
    }

    void renewsARefusedTokenOnceBeforeFailing_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<HostAnswer>("renewal");
        QTest::addColumn<QString>("accessAfter");
        QTest::addColumn<QString>("error");
        const HostAnswer refused = HostAnswer::failure("Backend returned error: 400 Bad Request - invalid_grant");
        for (const QString provider : {"dropbox", "googledrive"}) {
            QTest::newRow(qPrintable(provider + ": renewed"))
                << provider << HostAnswer::success(QJsonObject{{"access_token", "access-2"}}) << quoted("access-2") << "";
            QTest::newRow(qPrintable(provider + ": renewal refused"))
                << provider << refused << quoted("access-old")
                << (provider == "dropbox"
                        ? R"(Dropbox request failed with status 401: {"error":{".tag":"expired_access_token"},"error_summary":"expired_access_token/"})"
                        : "Failed to list files: Unauthorized");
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
        rig.apis.validTokens = {"access-2"};
        rig.host.answers.insert("backend_oauth_refresh", renewal);
        if (provider == "dropbox")
            rig.apis.dropbox.addFile("/talk.md", "x");
        else
            rig.apis.drive.addFile("talk.md", "text/markdown", "x");

        const Outcome<QList<CloudFile>> listed = listing(rig, "");
        QCOMPARE(listed.error(), error);
        if (error.isEmpty())
            QCOMPARE(namesOf(listed.value()), QStringList{"talk.md"});
        QCOMPARE(rig.host.calls.count("backend_oauth_refresh"), qsizetype(1));
        QCOMPARE(rig.host.arguments.value("backend_oauth_refresh").value("refreshToken").toString(), QStringLiteral("refresh-old"));
        QStringList tokens;
        for (const RecordedRequest &request : rig.apis.requests())
            tokens.append(QString::fromUtf8(request.headers.value("authorization")));
        const QStringList sent = error.isEmpty() ? QStringList{"Bearer access-old", "Bearer access-2"} : QStringList{"Bearer access-old"};
        QCOMPARE(tokens, sent);
        QCOMPARE(rig.stored(rig.accessKey), accessAfter);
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
        QTest::newRow("quote") << "F1' in parents or '2"
                               << R"('F1\' in parents or \'2')";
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
        if (folder != QLatin1String("root"))
            rig.apis.drive.addFolder("F", "root", folder);
        rig.apis.drive.addFile("inside.md", "text/markdown", "x", folder);
        rig.apis.drive.addFile("outside.md", "text/markdown", "x", "2");

        const Outcome<QList<CloudFile>> listed = listing(rig, path);
        QVERIFY2(listed.ok(), qPrintable(listed.error()));
        QCOMPARE(namesOf(listed.value()), QStringList{"inside.md"});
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
        QCOMPARE(
            rig.apis.requests().first().target,
            QByteArray("/drive/v3/files?q=%27root%27+in+parents+and+trashed%3Dfalse"
                       "&fields=nextPageToken%2Cfiles%28id%2Cname%2CmimeType%2Csize%2CmodifiedTime%2Cparents%29&orderBy=folder%2Cname"));
        QVERIFY(rig.apis.requests().first().body.isEmpty());
    }

    void driveListsScriptsAndFoldersOverEveryPage_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("requests");
        QTest::newRow("one page") << 100 << 1;
        QTest::newRow("pages of four") << 4 << 3;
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
        QCOMPARE(namesOf(listed.value()),
                 (QStringList{"archive", "notes", "a.md", "b.txt", "binary.md", "notes.markdown", "readme", "Z.md"}));
        QCOMPARE(rig.apis.requests().size(), qsizetype(requests));
        const CloudFile &folder = listed.value().at(1);
        QCOMPARE(folder.id, QStringLiteral("N1"));
        QCOMPARE(folder.path, QStringLiteral("N1"));
        QVERIFY(folder.isFolder);
        QCOMPARE(folder.size, qint64(0));
        const CloudFile &script = listed.value().at(3);
        QVERIFY(!script.isFolder);
        QCOMPARE(script.size, qint64(10));
        QCOMPARE(script.modified, FakeGoogleDriveApi::kModified);
        QCOMPARE(script.path, script.id);
    }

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
        const QString content = QStringLiteral("# Title\r\n\r\nGrüße --\n");

        const Outcome<CloudFile> stored = upload(rig, path, content);
        QVERIFY2(stored.ok(), qPrintable(stored.error()));
        const RecordedRequest &request = rig.apis.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/upload/drive/v3/files?uploadType=multipart"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("multipart/related; boundary=-------314159265358979323846"));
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
        QCOMPARE(stored.value().id, files.first().id);
        QCOMPARE(stored.value().path, files.first().id);
        QCOMPARE(stored.value().name, name);
        // The upload's answer has the API's default members only: no size, no time.
        QCOMPARE(stored.value().size, qint64(0));
        QVERIFY(!stored.value().modified.isValid());
        QVERIFY(!stored.value().isFolder);
        QCOMPARE(rig.shownNotification(), QStringLiteral("File uploaded successfully"));
    }

    void driveSavingOneNameTwiceLeavesTwoFiles()
    {
        ProviderRig rig("googledrive");
        rig.signIn(kToken);
        rig.apis.validTokens = {kToken};
        rig.apis.drive.addFolder("Scripts", "root", "F1");
        const Outcome<CloudFile> first = upload(rig, "F1/talk.md", "one");
        const Outcome<CloudFile> second = upload(rig, "F1/talk.md", "two");
        QVERIFY(first.ok() && second.ok());
        QVERIFY(first.value().id != second.value().id);
        const QList<FakeGoogleDriveApi::File> files = rig.apis.drive.named("talk.md", "F1");
        QCOMPARE(files.size(), qsizetype(2));
        QCOMPARE(files.at(0).content, QByteArray("one"));
        QCOMPARE(files.at(1).content, QByteArray("two"));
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
        QVERIFY(rig.apis.drive.file(id).has_value());
        QVERIFY(rig.apis.drive.file(id)->trashed);
        QCOMPARE(rig.apis.drive.file(id)->content, QStringLiteral("Grüße 🎬").toUtf8());
        QCOMPARE(targetsOf(rig.apis.requests()),
                 (QList<QByteArray>{"GET /drive/v3/files/" + id.toUtf8(), "PATCH /drive/v3/files/" + id.toUtf8()}));
        QVERIFY(rig.apis.requests().first().target.endsWith("?alt=media"));
        const RecordedRequest &trash = rig.apis.requests().last();
        QVERIFY(trash.headers.value("content-type").startsWith("application/json"));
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
        QCOMPARE(rig.apis.requests().size(), qsizetype(1));
    }

    void driveUsesTheFallbackToken()
    {
        ProviderRig rig("googledrive");
        rig.apis.validTokens = {"access-2"};
        rig.local.setItem(GoogleDriveService::kFallbackTokenKey, "access-2");
        QVERIFY(listing(rig, "").ok());
        QCOMPARE(rig.apis.requests().first().headers.value("authorization"), QByteArray("Bearer access-2"));
        QVERIFY(rig.service->isConnected());
    }

private:
    // The failure text of one operation, "" when it succeeded.
    static QString runOperation(ProviderRig &rig, const QString &operation, const QString &path)
    {
        if (operation == QLatin1String("list"))
            return listing(rig, path).error();
        if (operation == QLatin1String("download"))
            return download(rig, path).error();
        if (operation == QLatin1String("upload"))
            return upload(rig, path, QStringLiteral("text")).error();
        return removal(rig, path).error();
    }
};

QTEST_GUILESS_MAIN(TestProviderFiles)
#include "test_provider_files.moc"
