#include "cloud/cloud_file_model.h"
#include "cloud/cloud_listing.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace vellumora::ui;

namespace {
// A folder of entries named by their identifiers; "name=x" gives an entry another name.
QList<CloudFile> folder(const QStringList &entries)
{
    QList<CloudFile> files;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('='));
        files.append({parts[0], parts.value(1, parts[0]), QLatin1Char('/') + parts[0], 10, {}, false, {}});
    }
    return files;
}

QStringList namesIn(const QAbstractItemModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, 0).data(CloudFileModel::NameRole).toString();
    return names;
}

// What the model told its views, in order: "reset", "insert 1-2", "remove 0-0", "change 3 name".
struct ModelLog : QObject
{
    explicit ModelLog(QAbstractItemModel &model)
    {
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { lines << QStringLiteral("reset"); });
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { lines << QStringLiteral("insert %1-%2").arg(first).arg(last); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { lines << QStringLiteral("remove %1-%2").arg(first).arg(last); });
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [this, &model](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    QStringList names;
                    for (int role : roles)
                        names << QString::fromLatin1(model.roleNames().value(role));
                    lines << QStringLiteral("change %1-%2 %3").arg(from.row()).arg(to.row()).arg(names.join(QLatin1Char(' ')));
                });
    }
    QStringList lines;
};
} // namespace

class TestCloudListing : public QObject
{
    Q_OBJECT
private slots:
    // Units step by 1024, at most two decimals are shown and trailing zeros are dropped: 1536 /
    // 1024 gives "1.5 KB", 2048 gives "2 KB".
    void sizesInBinaryUnits_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing") << qint64(0) << "0 B";
        QTest::newRow("one byte") << qint64(1) << "1 B";
        QTest::newRow("bytes") << qint64(512) << "512 B";
        QTest::newRow("just under a kilobyte") << qint64(1023) << "1023 B";
        QTest::newRow("a kilobyte") << qint64(1024) << "1 KB";
        QTest::newRow("one and a half") << qint64(1536) << "1.5 KB";
        QTest::newRow("two kilobytes") << qint64(2048) << "2 KB";
        // The unit is chosen before rounding. 1048575 is below a megabyte, so it is divided by
        // 1024 to 1023.999, which rounds to 1024 and stays in KB.
        QTest::newRow("rounded up to the next unit's edge") << qint64(1048575) << "1024 KB";
        QTest::newRow("a megabyte") << qint64(1048576) << "1 MB";
        // 1234567 / 1048576 is about 1.177, shown as 1.18.
        QTest::newRow("two decimals") << qint64(1234567) << "1.18 MB";
        // 1153434 / 1048576 is just above 1.1, so two decimals would give 1.10.
        QTest::newRow("a trailing zero dropped") << qint64(1153434) << "1.1 MB";
        QTest::newRow("gigabytes") << qint64(5368709120) << "5 GB";
        // GB is the largest unit, so two terabytes are shown as 2048 of them.
        QTest::newRow("past the table") << qint64(2199023255552) << "2048 GB";
    }

    void sizesInBinaryUnits()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, shown);
        QCOMPARE(formatFileSize(bytes), shown);
    }

    void datesInTheLanguagesShortForm_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en-US") << "en-US"
                               << "3/9/2024";
        QTest::newRow("de-DE") << "de-DE"
                               << "09.03.2024";
        QTest::newRow("es-ES") << "es-ES"
                               << "9/3/2024";
        QTest::newRow("fr-FR") << "fr-FR"
                               << "09/03/2024";
        QTest::newRow("pt-BR") << "pt-BR"
                               << "09/03/2024";
    }

    void datesInTheLanguagesShortForm()
    {
        QFETCH(QString, language);
        QFETCH(QString, shown);
        // Noon: the same day in every time zone the test may run in but the farthest ones.
        const QDateTime modified(QDate(2024, 3, 9), QTime(12, 0), Qt::UTC);
        QCOMPARE(formatFileDate(modified, language), shown);
        // A file without a modification time gets an empty text, whatever the language.
        QVERIFY(formatFileDate(QDateTime(), language).isEmpty());
    }

    // The part after the last dot decides, regardless of case. Without a dot the whole name is
    // compared, which is why "md" counts as text and "README" does not.
    void textFilesByExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("text");
        QTest::newRow("markdown") << "talk.md" << true;
        QTest::newRow("upper case") << "TALK.MD" << true;
        QTest::newRow("long extension") << "notes.markdown" << true;
        QTest::newRow("text") << "plan.txt" << true;
        QTest::newRow("pdf") << "manual.pdf" << false;
        QTest::newRow("last extension counts") << "talk.md.pdf" << false;
        QTest::newRow("no extension") << "README" << false;
        QTest::newRow("a bare extension name") << "md" << true;
        QTest::newRow("empty") << "" << false;
    }

    void textFilesByExtension()
    {
        QFETCH(QString, name);
        QFETCH(bool, text);
        QCOMPARE(isTextFileName(name), text);
    }

    void theFolderChipName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("shown"); // empty: "Home"
        QTest::newRow("Dropbox's top") << ""
                                       << ""
                                       << "";
        QTest::newRow("Drive's top") << "root"
                                     << ""
                                     << "";
        QTest::newRow("the top whatever its name") << "root"
                                                   << "My Drive"
                                                   << "";
        QTest::newRow("a name given") << "/notes/2024"
                                      << "This year"
                                      << "This year";
        QTest::newRow("the last part of the path") << "/notes/2024"
                                                   << ""
                                                   << "2024";
        QTest::newRow("a Drive identifier") << "1AbCdEf"
                                            << ""
                                            << "1AbCdEf";
        QTest::newRow("a path ending in a slash") << "/notes/"
                                                  << ""
                                                  << "";
    }

    void theFolderChipName()
    {
        QFETCH(QString, path);
        QFETCH(QString, folderName);
        QFETCH(QString, shown);
        QCOMPARE(folderChipName(path, folderName), shown);
    }

    void theBackButtonsDestination_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("destination");
        QTest::newRow("Dropbox, two levels") << "dropbox"
                                             << "/notes/2024"
                                             << "/notes";
        QTest::newRow("Dropbox, one level") << "dropbox"
                                            << "/notes"
                                            << "";
        QTest::newRow("Drive, inside a folder") << "googledrive"
                                                << "1AbCdEf"
                                                << "root";
        QTest::newRow("Drive, at its top") << "googledrive"
                                           << "root"
                                           << "root";
    }

    void theBackButtonsDestination()
    {
        QFETCH(QString, provider);
        QFETCH(QString, path);
        QFETCH(QString, destination);
        QCOMPARE(parentFolderPath(provider, path), destination);
    }

    void whereAnUploadGoes_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("currentPath");
        QTest::addColumn<QString>("path");
        QTest::newRow("Dropbox's top") << "dropbox"
                                       << ""
                                       << "/notes.md";
        QTest::newRow("a Dropbox folder") << "dropbox"
                                          << "/talks/2024"
                                          << "/talks/2024/notes.md";
        QTest::newRow("Drive's top, never listed") << "googledrive"
                                                   << ""
                                                   << "notes.md";
        QTest::newRow("Drive's top") << "googledrive"
                                     << "root"
                                     << "notes.md";
        QTest::newRow("a Drive folder") << "googledrive"
                                        << "1AbCdEf"
                                        << "1AbCdEf/notes.md";
    }

    void whereAnUploadGoes()
    {
        QFETCH(QString, provider);
        QFETCH(QString, currentPath);
        QFETCH(QString, path);
        QCOMPARE(uploadPath(provider, currentPath, QStringLiteral("notes.md")), path);
    }

    // A folder listed again keeps the rows of the entries it still holds.
    void aListingChangesOnlyTheRowsThatDiffer_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<QStringList>("told");

        QTest::newRow("first listing") << QStringList{} << QStringList{"a", "b"} << false << QStringList{"reset"};
        QTest::newRow("another folder") << QStringList{"a", "b"} << QStringList{"a", "c"} << false << QStringList{"reset"};
        QTest::newRow("unchanged") << QStringList{"a", "b"} << QStringList{"a", "b"} << true << QStringList{};
        QTest::newRow("an upload at the end") << QStringList{"a", "b"} << QStringList{"a", "b", "c"} << true << QStringList{"insert 2-2"};
        QTest::newRow("uploads between") << QStringList{"a", "d"} << QStringList{"a", "b", "c", "d", "e"} << true
                                         << QStringList{"insert 1-2", "insert 4-4"};
        QTest::newRow("a deletion") << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << true << QStringList{"remove 1-1"};
        QTest::newRow("deletions in two runs") << QStringList{"a", "b", "c", "d", "e"} << QStringList{"a", "d"} << true
                                               << QStringList{"remove 4-4", "remove 1-2"};
        QTest::newRow("a renamed entry") << QStringList{"a", "b"} << QStringList{"a", "b=B"} << true << QStringList{"change 1-1 name"};
        QTest::newRow("one out, one in") << QStringList{"a", "b", "c"} << QStringList{"a", "x", "c"} << true
                                         << QStringList{"remove 1-1", "insert 1-1"};
        QTest::newRow("emptied") << QStringList{"a", "b"} << QStringList{} << true << QStringList{"remove 0-1"};
        QTest::newRow("reordered") << QStringList{"a", "b", "c"} << QStringList{"c", "a", "b"} << true << QStringList{"reset"};
        QTest::newRow("an identifier twice") << QStringList{"a"} << QStringList{"a", "a=copy"} << true << QStringList{"reset"};
    }

    void aListingChangesOnlyTheRowsThatDiffer()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, sameFolder);
        QFETCH(QStringList, told);
        CloudFileModel model;
        QAbstractItemModelTester checked(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setFiles(folder(before), false);
        ModelLog log(model);
        model.setFiles(folder(after), sameFolder);
        QCOMPARE(log.lines, told);
        QStringList names;
        for (const CloudFile &file : folder(after))
            names << file.name;
        QCOMPARE(namesIn(model), names);
    }

    void aRowCarriesTheEntrysRoles()
    {
        CloudFileModel model;
        const QDateTime modified(QDate(2024, 3, 9), QTime(1, 2), Qt::UTC);
        model.setFiles({{QStringLiteral("id:1"), QStringLiteral("Talk.md"), QStringLiteral("/talk.md"), 2048, modified, false, {}},
                        {QStringLiteral("id:2"), QStringLiteral("Notes"), QStringLiteral("/notes"), 0, {}, true, {}}},
                       false);
        const QHash<int, QByteArray> roles = model.roleNames();
        QCOMPARE(roles.value(CloudFileModel::FileIdRole), QByteArray("fileId"));
        const QModelIndex talk = model.index(0);
        QCOMPARE(talk.data(roles.key("fileId")).toString(), QStringLiteral("id:1"));
        QCOMPARE(talk.data(roles.key("name")).toString(), QStringLiteral("Talk.md"));
        QCOMPARE(talk.data(roles.key("path")).toString(), QStringLiteral("/talk.md"));
        QCOMPARE(talk.data(roles.key("size")).toDouble(), 2048.0);
        QCOMPARE(talk.data(roles.key("modified")).toDateTime(), modified);
        QVERIFY(!talk.data(roles.key("isFolder")).toBool());
        QVERIFY(model.index(1).data(roles.key("isFolder")).toBool());
        QVERIFY(!model.index(1).data(roles.key("modified")).toDateTime().isValid());
    }

    void recordsForViewsRoundTrip()
    {
        const CloudFile file{QStringLiteral("/a/b.md"),
                             QStringLiteral("b.md"),
                             QStringLiteral("/a/b.md"),
                             3000000000,
                             QDateTime(QDate(2024, 3, 9), QTime(1, 2), Qt::UTC),
                             false,
                             QStringLiteral("015f9c6c30a4d0e000000001")};
        const CloudFile back = cloudFileFromVariant(cloudFileToVariant(file));
        QCOMPARE(back.id, file.id);
        QCOMPARE(back.name, file.name);
        QCOMPARE(back.path, file.path);
        QCOMPARE(back.size, file.size);
        QCOMPARE(back.modified, file.modified);
        QCOMPARE(back.isFolder, file.isFolder);
        QCOMPARE(back.revision, file.revision);
        QCOMPARE(cloudFileToVariant(file).keys(), (QStringList{"id", "isFolder", "modified", "name", "path", "revision", "size"}));
    }
};

QTEST_GUILESS_MAIN(TestCloudListing)
#include "test_cloud_listing.moc"
