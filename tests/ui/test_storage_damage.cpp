/*
 * Spoils one store of a data folder, or makes it refuse writes, and checks that reconcile() brings
 * the good copy back, reports what it did and leaves alone what it cannot mend. GoodData fills a
 * folder with the same values in both stores, a Damage function then alters the files through its
 * own connection, and a StorageBackend opened on the result reconciles before it is read. Reading
 * through the backend shows what the program would get; reading the files directly shows what each
 * store holds, which get() hides by answering from either. The last tests cover Storage, which
 * reconciles by itself, and the notice made from the report.
 */
#include "i18n/translator.h"
#include "settings/preference_record.h"
#include "storage/local_store.h"
#include "storage/storage.h"
#include "storage/storage_backend.h"
#include "storage/stored_value_check.h"
#include "core/ordered_json.h"
#include "secrets/secret_box.h"
#include "app/storage_repair_notice.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace vellumora::ui;

namespace {
using Damage = std::function<void(const QString &dir)>;

const QString kPreferences = QStringLiteral("preferences");
const QString kContent = QStringLiteral("vellumora:content");
const QString kScroll = QStringLiteral("vellumora:scrollPosition");
const QString kToken = QStringLiteral("vellumora:dropbox_token");
const QString kRefreshToken = QStringLiteral("vellumora:dropbox_refresh_token");
// Kept in the mirror alone, so it is lost with the mirror: there is no second copy to restore it
// from.
const QString kLanguage = QStringLiteral("vellumora-language");

// A whole record, as every save writes it.
const QByteArray kGoodPreferences = [] {
    PreferenceRecord record;
    record.fontSizePx = 30;
    // The first call turns the record into a JSON value, the second turns that into the text that
    // is stored.
    return record.toJson().toJson();
}();
// Stored values are JSON text, so the inner quotes belong to the value. Without them the script
// would not parse and would count as damaged.
const QByteArray kGoodScript = "\"# The good script\"";
const QByteArray kGoodScroll = "120";
const QByteArray kGoodToken = "\"sl.token\"";
const QByteArray kGoodRefreshToken = "\"refresh\"";

QString primaryOf(const QString &dir)
{
    return QDir(dir).filePath(StorageBackend::primaryFileName());
}

QString mirrorOf(const QString &dir)
{
    return QDir(dir).filePath(StorageBackend::mirrorFileName());
}

// Runs SQL statements on a store file behind the program's back, as a person with sqlite3 would.
void runSql(const QString &file, const QStringList &statements)
{
    {
        // The name is shared with rawValue, which works because both functions remove the
        // connection before they return.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("by-hand"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // Qt's SQLite driver runs one statement per exec(), so several cannot be joined into one
        // string.
        for (const QString &statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("by-hand"));
}

void runSql(const QString &file, const QString &statement)
{
    runSql(file, QStringList{statement});
}

// The text a store file holds for a key, read the same way.
std::optional<QString> rawValue(const QString &file, const QString &table, const QString &key)
{
    // Stays empty when the file cannot be opened, the table or its columns are missing, or the key
    // has no row; callers cannot tell these apart.
    std::optional<QString> value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("by-hand"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            // A table name cannot be bound as a parameter, so it is put into the text, while the
            // key is bound.
            query.prepare(QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(table));
            query.addBindValue(key);
            if (query.exec() && query.next())
                value = query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("by-hand"));
    return value;
}

void removeStoreFile(const QString &file)
{
    // The journal files must go with the database: a -wal file left behind belongs to the old
    // contents. Removing a file that is not there merely returns false.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// Returns the damage as a function to be run later, because the test rows are built before the
// folder they will act on exists.
Damage inPrimary(const QStringList &statements)
{
    return [statements](const QString &dir) { runSql(primaryOf(dir), statements); };
}

Damage inPrimary(const QString &statement)
{
    return inPrimary(QStringList{statement});
}

Damage inMirror(const QStringList &statements)
{
    return [statements](const QString &dir) { runSql(mirrorOf(dir), statements); };
}

Damage inMirror(const QString &statement)
{
    return inMirror(QStringList{statement});
}

// Takes the function that gives the path, not the path itself, as the folder is not known yet. The
// bytes written lack the header a SQLite file starts with, so the result is not a database.
Damage garbageInstead(QString (*fileOf)(const QString &))
{
    return [fileOf](const QString &dir) {
        removeStoreFile(fileOf(dir));
        QFile file(fileOf(dir));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x5a'));
    };
}

// A data folder holding a script, preferences, a place and two tokens in both stores, and
// a language choice kept in the mirror alone.
struct GoodData
{
    GoodData()
    {
        secrets = SecretBox::open(dir.path(), SecretBox::KeySource::FileOnly);
        // The backend is local to the constructor, so it is closed by the time a test starts to
        // damage the files.
        StorageBackend backend(dir.path(), secrets.get());
        backend.set(kPreferences, kGoodPreferences);
        backend.set(kContent, kGoodScript);
        backend.set(kScroll, kGoodScroll);
        backend.set(kToken, kGoodToken);
        backend.set(kRefreshToken, kGoodRefreshToken);
        LocalStore(mirrorOf(dir.path())).setItem(kLanguage, QStringLiteral("fr-FR"));
    }

    // Declared before the box, so the folder with the key file is deleted after the box is gone.
    QTemporaryDir dir;
    // Tests lend this to backends with get(), so GoodData has to outlive them; the test of the
    // service moves it out instead.
    std::unique_ptr<SecretBox> secrets;
};

// Both stores hold the same copy of the key; empty when they differ or lack it.
std::optional<QString> agreedCopy(const QString &dir, const QString &key)
{
    // Tokens are compared as they are stored, still sealed, so agreement means the same sealed
    // text in both files and not merely the same token.
    const std::optional<QString> primary = rawValue(primaryOf(dir), QStringLiteral("vellumora_data"), key);
    const std::optional<QString> mirror = rawValue(mirrorOf(dir), QStringLiteral("local_storage"), key);
    if (primary != mirror)
        return std::nullopt;
    return primary;
}
} // namespace

// Lets QTest carry the function in a data column, which holds its values as QVariant. The macro
// must stand outside any namespace.
Q_DECLARE_METATYPE(Damage)

class TestStorageDamage : public QObject
{
    Q_OBJECT
private slots:
    // The rows differ in what is damaged and in what the report must then say. The order of the
    // keys in "restored" matters, because the lists are compared as they are.
    void noDamagedCopyWinsOverAGoodOne_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QStringList>("restored");
        QTest::addColumn<QString>("setAside"); // the store file moved aside, if any
        QTest::addColumn<bool>("languageKept");

        const QStringList all = {kPreferences, kContent, kScroll, kToken, kRefreshToken};
        // The two-argument arg() fills both places in one pass, so a percent sign in the value is
        // not taken for a place. The value stands between single quotes in the SQL and must not
        // contain one.
        const auto primaryRow = [](const QString &key, const QString &value) {
            return inPrimary(QStringLiteral("UPDATE vellumora_data SET value = '%1' WHERE key = '%2'").arg(value, key));
        };
        QTest::newRow("script is broken JSON") << primaryRow(kContent, QStringLiteral("\"# The good")) << QStringList{kContent} << ""
                                               << true;
        // Valid JSON, but a script has to be a string.
        QTest::newRow("script is a number") << primaryRow(kContent, QStringLiteral("42")) << QStringList{kContent} << "" << true;
        QTest::newRow("preferences are broken JSON")
            << primaryRow(kPreferences, QStringLiteral("{\"fontSizePx\":")) << QStringList{kPreferences} << "" << true;
        QTest::newRow("preference of the wrong type")
            << primaryRow(kPreferences, QStringLiteral("{\"fontSizePx\":\"30\"}")) << QStringList{kPreferences} << "" << true;
        QTest::newRow("preferences are an array")
            << primaryRow(kPreferences, QStringLiteral("[30]")) << QStringList{kPreferences} << "" << true;
        // The number is written correctly but is far beyond the largest double, about 1.8e308.
        QTest::newRow("preference of 1e999") << primaryRow(kPreferences, QStringLiteral("{\"fontSizePx\":1e999}"))
                                             << QStringList{kPreferences} << "" << true;
        // One field out of its range is enough to reject the whole record, although the font size
        // beside it is good.
        QTest::newRow("preference out of range") << primaryRow(kPreferences, QStringLiteral("{\"fontSizePx\":30,\"lineHeight\":3.5}"))
                                                 << QStringList{kPreferences} << "" << true;
        // Nothing in an empty object is wrong in itself, but saves write whole records, so it
        // counts as damage.
        QTest::newRow("preferences emptied") << primaryRow(kPreferences, QStringLiteral("{}")) << QStringList{kPreferences} << "" << true;
        QTest::newRow("another program's record")
            << primaryRow(kPreferences, QStringLiteral("{\"bogus\":1}")) << QStringList{kPreferences} << "" << true;
        QTest::newRow("only the keys left") << primaryRow(kPreferences, QStringLiteral("{\"customHotkeys\":{}}"))
                                            << QStringList{kPreferences} << "" << true;
        // The record stays well formed and is merely too long: the font name alone becomes as long
        // as the limit, and the other fields push it past. This relies on "Roboto" being in the
        // default record; otherwise nothing is replaced and no damage is done.
        QTest::newRow("preferences of megabytes") << primaryRow(
            kPreferences,
            QString::fromUtf8(kGoodPreferences).replace(QLatin1String("Roboto"), QString(kLargestPreferenceRecord, QLatin1Char('R'))))
                                                  << QStringList{kPreferences} << "" << true;
        QTest::newRow("place is text") << primaryRow(kScroll, QStringLiteral("\"far\"")) << QStringList{kScroll} << "" << true;
        // The sealed text is intact and made with the right key, but for another slot. It has to
        // be rejected there, or the refresh token would be taken for the token.
        QTest::newRow("token moved from another slot") << inPrimary(
            QStringLiteral("UPDATE vellumora_data SET value = (SELECT value FROM vellumora_data WHERE key = '%1') WHERE key = '%2'")
                .arg(kRefreshToken, kToken)) << QStringList{kToken}
                                                       << "" << true;
        // The reverse direction: the primary's copy is the good one and the mirror is mended, with
        // the key reported in the same way.
        QTest::newRow("mirror's script is broken JSON")
            << inMirror(QStringLiteral("UPDATE local_storage SET value = '{' WHERE key = '%1'").arg(kContent)) << QStringList{kContent}
            << "" << true;
        // All five values are restored, but no file is set aside, as there is none left to move.
        QTest::newRow("database deleted") << Damage([](const QString &dir) { removeStoreFile(primaryOf(dir)); }) << all << "" << true;
        QTest::newRow("database garbage") << garbageInstead(primaryOf) << all << StorageBackend::primaryFileName() << true;
        // A sound database whose table has the right name but the wrong columns, so the trouble
        // shows when a value is looked up and not when the file is opened. It is treated like
        // garbage.
        QTest::newRow("database of another layout")
            << inPrimary({QStringLiteral("DROP TABLE vellumora_data"), QStringLiteral("CREATE TABLE vellumora_data (k TEXT, v TEXT)")})
            << all << StorageBackend::primaryFileName() << true;
        // The five shared values come back from the primary, but the language choice had its one
        // copy here and is lost.
        QTest::newRow("mirror garbage") << garbageInstead(mirrorOf) << all << StorageBackend::mirrorFileName() << false;
        QTest::newRow("mirror of another layout")
            << inMirror({QStringLiteral("DROP TABLE local_storage"), QStringLiteral("CREATE TABLE local_storage (k TEXT, v TEXT)")}) << all
            << StorageBackend::mirrorFileName() << false;
        // A folder under the store's name cannot be opened as a database, and it has to be moved
        // aside like a file before a new mirror can be made.
        QTest::newRow("mirror is a folder") << Damage([](const QString &dir) {
            removeStoreFile(mirrorOf(dir));
            QVERIFY(QDir(dir).mkdir(StorageBackend::mirrorFileName()));
        }) << all << StorageBackend::mirrorFileName()
                                            << false;
    }

    void noDamagedCopyWinsOverAGoodOne()
    {
        QFETCH(Damage, damage);
        QFETCH(QStringList, restored);
        QFETCH(QString, setAside);
        QFETCH(bool, languageKept);
        GoodData data;
        const QString dir = data.dir.path();
        damage(dir);
        // A check that fails inside the damage function returns from that function alone, so the
        // test has to stop itself here.
        if (QTest::currentTestFailed())
            return;

        StorageRepairs repairs;
        {
            // The third argument is the check that decides whether a preference record is usable.
            // The rows with well-formed but unusable preferences depend on it.
            StorageBackend backend(dir, data.secrets.get(), &PreferenceRecord::loadsFromStorage);
            repairs = backend.reconcile();
            QCOMPARE(backend.get(kPreferences), std::optional<QByteArray>(kGoodPreferences));
            QCOMPARE(backend.get(kContent), std::optional<QByteArray>(kGoodScript));
            QCOMPARE(backend.get(kScroll), std::optional<QByteArray>(kGoodScroll));
            QCOMPARE(backend.get(kToken), std::optional<QByteArray>(kGoodToken));
            QCOMPARE(backend.get(kRefreshToken), std::optional<QByteArray>(kGoodRefreshToken));
        }
        QCOMPARE(repairs.restoredKeys, restored);
        if (setAside.isEmpty()) {
            QVERIFY(repairs.setAsideFiles.isEmpty());
        } else {
            QCOMPARE(repairs.setAsideFiles.size(), 1);
            // The new name is the old path with ".damaged-" and a suffix, as in
            // vellumora.db.damaged-1.
            QVERIFY(repairs.setAsideFiles.first().startsWith(QDir(dir).filePath(setAside) + QStringLiteral(".damaged-")));
            QVERIFY(QFileInfo::exists(repairs.setAsideFiles.first()));
        }
        // The answers above could have come from either store, so the files themselves are
        // compared, after the backend has closed.
        for (const QString &key : {kPreferences, kContent, kScroll, kToken, kRefreshToken})
            QVERIFY2(agreedCopy(dir, key).has_value(), qPrintable(key));
        QCOMPARE(LocalStore(mirrorOf(dir)).getItem(kLanguage).has_value(), languageKept);

        // Mended once: the next start finds nothing to mend.
        StorageBackend again(dir, data.secrets.get(), &PreferenceRecord::loadsFromStorage);
        // Also shows that the values written by the repair pass the same checks.
        QVERIFY(again.reconcile().isEmpty());
    }

    // With neither copy usable, the reader gets the damaged value and judges it itself (an
    // invalid preference record means the defaults), and nothing is overwritten.
    void withoutAGoodCopyTheDamagedOneIsLeftAlone()
    {
        GoodData data;
        const QString dir = data.dir.path();
        // The primary now holds an array where a record belongs, and the next statement takes away
        // the mirror's copy, so there is nothing to restore from.
        runSql(primaryOf(dir), QStringLiteral("UPDATE vellumora_data SET value = '[1]' WHERE key = 'preferences'"));
        runSql(mirrorOf(dir), QStringLiteral("DELETE FROM local_storage WHERE key = 'preferences'"));
        StorageBackend backend(dir, data.secrets.get(), &PreferenceRecord::loadsFromStorage);
        QVERIFY(backend.reconcile().isEmpty());
        // The value is handed out as it stands: get() does not hide what reconcile() could not
        // mend.
        QCOMPARE(backend.get(kPreferences), std::optional<QByteArray>("[1]"));
        QCOMPARE(rawValue(primaryOf(dir), QStringLiteral("vellumora_data"), kPreferences), std::optional<QString>(QStringLiteral("[1]")));

        // Tokens another key sealed stay for that key, even with no copy elsewhere.
        runSql(mirrorOf(dir), QStringLiteral("DELETE FROM local_storage WHERE key = '%1'").arg(kToken));
        // Remembers the sealed text, to show below that a run without the key did not change it.
        const std::optional<QString> sealed = rawValue(primaryOf(dir), QStringLiteral("vellumora_data"), kToken);
        // Without a key this backend cannot open the token. It reads as absent, but the stored
        // text must not be deleted as damage, since the right key can still open it.
        StorageBackend withoutKey(dir, nullptr);
        withoutKey.reconcile();
        QCOMPARE(withoutKey.get(kToken), std::nullopt);
        QCOMPARE(rawValue(primaryOf(dir), QStringLiteral("vellumora_data"), kToken), sealed);
    }

    // A change that one store refused is not undone by the next start, and a removal that one
    // store refused does not bring the value back.
    void theNewerCompletedWriteWinsAfterAFailedOne_data()
    {
        // Both stores take a turn at refusing, so neither can win merely by being the primary or
        // the mirror.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::newRow("database refuses") << StorageBackend::primaryFileName() << "vellumora_data";
        QTest::newRow("mirror refuses") << StorageBackend::mirrorFileName() << "local_storage";
    }

    void theNewerCompletedWriteWinsAfterAFailedOne()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        GoodData data;
        const QString dir = data.dir.path();
        // The triggers below make changes to this store's table fail while reads go on working, so
        // its old values stay visible and could be taken for current ones.
        const QString refusing = QDir(dir).filePath(file);
        // Every write to the table fails, as on a full or read-only disk.
        for (const char *operation : {"INSERT", "UPDATE", "DELETE"})
            runSql(refusing, QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON %2 BEGIN SELECT RAISE(FAIL, 'refused'); END")
                                 .arg(QLatin1String(operation), table));
        {
            StorageBackend backend(dir, data.secrets.get(), &PreferenceRecord::loadsFromStorage);
            backend.reconcile();
            // One store takes this change and the removal below, while the other keeps the first
            // script and the place 120. All remaining copies are valid, so checking their form
            // cannot settle which one counts.
            backend.set(kContent, "\"# Changed\"");
            backend.remove(kScroll);
        }
        {
            // The triggers are still in place, so the stale store cannot be mended yet; the right
            // answers must come from choosing the newer state.
            StorageBackend restarted(dir, data.secrets.get(), &PreferenceRecord::loadsFromStorage);
            restarted.reconcile();
            QCOMPARE(restarted.get(kContent), std::optional<QByteArray>("\"# Changed\""));
            // A missing value has to win over the old 120, which a plain fallback to the other
            // store would bring back.
            QCOMPARE(restarted.get(kScroll), std::nullopt);
        }
        for (const char *operation : {"INSERT", "UPDATE", "DELETE"})
            runSql(refusing, QStringLiteral("DROP TRIGGER refuse_%1").arg(QLatin1String(operation)));
        StorageBackend writable(dir, data.secrets.get(), &PreferenceRecord::loadsFromStorage);
        // The store accepts writes again and is brought up to date. The script is reported as
        // restored; the removal is carried out without being listed.
        QCOMPARE(writable.reconcile().restoredKeys, QStringList{kContent});
        QCOMPARE(agreedCopy(dir, kContent), std::optional<QString>(QStringLiteral("\"# Changed\"")));
        // Looks into the store that had refused, where the old row must now really be gone.
        QCOMPARE(rawValue(refusing, table, kScroll), std::nullopt);
    }

    // A run that found the credential store silent sealed the tokens under the key file's
    // key; the next run has the store's key and the file's as the former one. The tokens
    // stay readable, are sealed again under the store's key, and the key file goes.
    void tokensSealedUnderTheFileKeyMoveToTheStoresKey()
    {
        GoodData data; // its tokens are sealed under the key file's key
        const QString dir = data.dir.path();
        const QString keyFile = QDir(dir).filePath(QStringLiteral("storage.key"));
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file's bytes serve directly as the former key of the box built below.
        const QByteArray fileKey = file.readAll();
        file.close();
        QByteArray storeKey(32, '\x11');

        {
            // Holds the new key, the former key and the path of the former key's file, which
            // allows tokens to be opened under the old key and sealed under the new one.
            const SecretBox both(storeKey, fileKey, keyFile);
            StorageBackend backend(dir, &both);
            const StorageRepairs repairs = backend.reconcile();
            // Sealing a token again is not a repair, so no restored key is reported and the user
            // would get no notice of damage.
            QVERIFY(repairs.restoredKeys.isEmpty());
            // Nothing depends on the file's key any more. This has to hold before the file may go,
            // as its tokens would be unreadable without it.
            QVERIFY(!repairs.formerKeyStillNeeded);
            QCOMPARE(backend.get(kToken), std::optional<QByteArray>(kGoodToken));
        }
        QVERIFY(!QFile::exists(keyFile));
        // This box knows the new key alone, so reading the tokens through it proves that they were
        // sealed again; above, the former key could still have opened them.
        const SecretBox storeOnly(storeKey);
        StorageBackend backend(dir, &storeOnly);
        QVERIFY(backend.reconcile().isEmpty());
        QCOMPARE(backend.get(kToken), std::optional<QByteArray>(kGoodToken));
        QCOMPARE(backend.get(kRefreshToken), std::optional<QByteArray>(kGoodRefreshToken));
        for (const QString &key : {kToken, kRefreshToken})
            QVERIFY2(agreedCopy(dir, key).has_value(), qPrintable(key));
    }

    void theServiceMendsBeforeItsFirstAnswerAndSaysSo()
    {
        GoodData data;
        const QString dir = data.dir.path();
        runSql(primaryOf(dir), QStringLiteral("UPDATE vellumora_data SET value = '42' WHERE key = '%1'").arg(kContent));
        // The service shares ownership of the box, so it is moved out of GoodData, whose own
        // pointer is null from here on.
        Storage storage(dir, data.secrets ? std::shared_ptr<const SecretBox>(std::move(data.secrets)) : nullptr);
        // Attached before the event loop runs for the first time in this test.
        QSignalSpy reconciled(&storage, &Storage::reconciled);
        std::optional<QByteArray> content;
        storage.get(kContent, [&content](std::optional<QByteArray> value) { content = value; });
        QTRY_VERIFY(content.has_value());
        QCOMPARE(*content, kGoodScript);
        // Checked without waiting: the report must have arrived by the time the first read is
        // answered, and it must come once.
        QCOMPARE(reconciled.size(), 1);
        QCOMPARE(reconciled.first().first().value<StorageRepairs>().restoredKeys, QStringList{kContent});
    }

    void theNoticeSaysWhatWasKeptAndWhereTheDamagedFileWent_data()
    {
        // In the rows below, the first list of StorageRepairs holds the files set aside and the
        // second the restored keys.
        QTest::addColumn<StorageRepairs>("repairs");
        QTest::addColumn<QString>("notice");
        // An empty text means there is nothing to tell the user.
        QTest::newRow("nothing") << StorageRepairs{} << QString();
        // The two token keys share one phrase, so "your cloud sign-in" appears once and not twice.
        QTest::newRow("a script and the tokens") << StorageRepairs{{}, {kContent, kToken, kRefreshToken}}
                                                 << "Vellumora found damaged or outdated saved data and restored it from the second copy "
                                                    "it keeps: your script, your cloud sign-in.";
        QTest::newRow("a file set aside") << StorageRepairs{{QStringLiteral("/data/vellumora.db.damaged-1")}, {kPreferences, kScroll}}
                                          << "Vellumora found damaged or outdated saved data and restored it from the second copy it "
                                             "keeps: your settings, your place in the script. "
                                             "The damaged file was moved to /data/vellumora.db.damaged-1.";
        // With no restored keys the first sentence is left out entirely, rather than ending in an
        // empty list.
        QTest::newRow("a file set aside and nothing to restore") << StorageRepairs{{QStringLiteral("/data/local-storage.db.damaged-1")}, {}}
                                                                 << "The damaged file was moved to /data/local-storage.db.damaged-1.";
    }

    void theNoticeSaysWhatWasKeptAndWhereTheDamagedFileWent()
    {
        QFETCH(StorageRepairs, repairs);
        QFETCH(QString, notice);
        QTemporaryDir dir;
        LocalStore local(dir.filePath(QStringLiteral("local.db")));
        // The language is stored before the translator is built on this store, as the expected
        // notices are the English ones.
        local.setItem(QString::fromLatin1(Translator::kStorageKey), QStringLiteral("en-US"));
        Translator translator(local, QString());
        QCOMPARE(storageRepairNotice(repairs, translator), notice);
    }
};

// Provides a main() with a QCoreApplication, which the event loop and the SQL drivers need, but
// without a display.
QTEST_GUILESS_MAIN(TestStorageDamage)
#include "test_storage_damage.moc"
