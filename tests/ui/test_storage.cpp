/*
 * Exercises a key-value store that keeps its values in two database files, a primary and a mirror.
 * The tests enter at three levels: LocalStore on the mirror file, StorageBackend on both files
 * together, and Storage, which answers through callbacks. They work in temporary folders and often
 * reopen the folder, or look at it from outside, to see what really reached the disk. The program
 * is also its own helper: started with a flag, main runs a child role that reads the mirror or
 * saves until it is killed. The flags, the argument counts in main and the arguments given to
 * QProcess must therefore stay in step.
 */
#include "core/ordered_json.h"
#include "storage/local_store.h"
#include "storage/storage.h"
#include "storage/storage_backend.h"
#include "secrets/secret_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>

using namespace vellumora::ui;

namespace {
constexpr auto kBurstChildFlag = "--save-burst";
constexpr auto kReadChildFlag = "--read-mirror";

QByteArray json(const JsonNode &node)
{
    return node.toJson();
}

// Runs SQL on the primary database behind the backend's back, as damage or another
// program would.
void tamperWithPrimary(const QString &dir, const QString &sql)
{
    {
        // The inner scope ends the life of the connection object and the query before
        // removeDatabase() runs; Qt complains about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
        db.setDatabaseName(dir + QStringLiteral("/vellumora.db"));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(sql));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
}

// The number ties a record to the save that wrote it, and the 2000 characters of padding give the
// reader a second thing to check: a record cut short would not parse or would have a shorter pad.
QByteArray contentRecord(int n)
{
    return JsonNode::object(
               {{QStringLiteral("n"), JsonNode::number(n)}, {QStringLiteral("pad"), JsonNode::string(QString(2000, QLatin1Char('x')))}})
        .toJson();
}

// The child of keysSurviveAKillInTheMiddleOfABurstOfSaves: saves until it is killed and
// reports every completed save on standard output.
int runSaveBurst(const QString &dir)
{
    StorageBackend backend(dir, nullptr);
    // Both keys are written before the line is printed, so "saved 41" means that both hold at
    // least 41. A kill can then leave preferences at 42 while the script is still at 41.
    for (int n = 1;; ++n) {
        backend.set(QStringLiteral("preferences"), contentRecord(n));
        backend.set(QStringLiteral("vellumora:content"), JsonNode::string(QString::number(n)).toJson());
        std::printf("saved %d\n", n);
        // Output to a pipe is buffered in blocks. Without the flush the kill would lose many
        // lines, and the last number the parent sees would lag behind the store by more than one.
        std::fflush(stdout);
    }
}
// The mirror's text for a key, as another program reading the store sees it.
QByteArray readInAnotherProcess(const QString &dir, const QString &key)
{
    // A second process is needed because POSIX file locks belong to a process: a connection opened
    // here would not be held off by them as another program is.
    QProcess reader;
    reader.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kReadChildFlag), dir, key});
    // A child that does not finish in time gives an empty text, which fails the caller's
    // comparison with the value it expects.
    if (!reader.waitForFinished())
        return {};
    return reader.readAllStandardOutput();
}

// Prints the bare value with no newline, because the parent compares exact bytes. An absent key
// prints nothing and so looks the same as an empty value.
int runReadMirror(const QString &dir, const QString &key)
{
    // The store is a temporary, closed at the end of this statement. That close is part of what
    // the parent tests: the last program to close a database may take its journal away.
    const std::optional<QString> value = LocalStore(QDir(dir).filePath(StorageBackend::mirrorFileName())).getItem(key);
    std::printf("%s", value.value_or(QString()).toUtf8().constData());
    return 0;
}
} // namespace

// The slots do not depend on each other's order, since they make their own folders. A null second
// argument opens the backend without a key, which is enough for values that are not sealed.
class TestStorage : public QObject
{
    Q_OBJECT
private slots:
    void valuesRoundTripAndKeysAreListed()
    {
        QTemporaryDir dir;
        StorageBackend backend(dir.path(), nullptr);
        QCOMPARE(backend.get(QStringLiteral("preferences")), std::nullopt);
        // Here "b" comes before "a", so the byte-for-byte comparison below fails if the members
        // are sorted on the way.
        backend.set(QStringLiteral("preferences"), json(JsonNode::object({{"b", JsonNode::number(1)}, {"a", JsonNode::number(2)}})));
        backend.set(QStringLiteral("vellumora:content"), json(JsonNode::string(QStringLiteral("# Hola\n\n¿Qué tal?"))));
        backend.set(QStringLiteral("vellumora:scrollPosition"), json(JsonNode::number(12.5)));
        // The editor's draft is a record of the user's own text: kept as it is, not sealed.
        backend.set(QStringLiteral("vellumora:editorDraft"), QByteArray("{\"text\":\"# Draft\"}"));
        QCOMPARE(backend.get(QStringLiteral("preferences")), std::optional<QByteArray>(R"({"b":1,"a":2})"));
        QCOMPARE(backend.get(QStringLiteral("vellumora:content")), std::optional<QByteArray>("\"# Hola\\n\\n¿Qué tal?\""));
        QCOMPARE(backend.get(QStringLiteral("vellumora:scrollPosition")), std::optional<QByteArray>("12.5"));
        QCOMPARE(backend.get(QStringLiteral("vellumora:editorDraft")), std::optional<QByteArray>(QByteArray("{\"text\":\"# Draft\"}")));
        // The list follows the order of the writes and not the alphabet, which would put the draft
        // before the scroll position.
        QCOMPARE(backend.keys(), (QStringList{"preferences", "vellumora:content", "vellumora:scrollPosition", "vellumora:editorDraft"}));
    }

    // Other local users cannot read the scripts and settings: the stores and their journals
    // are their owner's alone, new or older ones made before, read-only ones staying so.
    void theStoresAreReadableByTheirOwnerOnly_data()
    {
        QTest::addColumn<int>("modeBefore"); // -1: no files yet
        QTest::addColumn<int>("modeAfter");
        // The owner's bits are kept and those of group and others dropped: 0644 becomes 0600, and
        // 0444 becomes 0400, not 0600.
        QTest::newRow("new") << -1 << 0600;
        QTest::newRow("made readable by all") << 0644 << 0600;
        QTest::newRow("read-only for all") << 0444 << 0400;
    }

    void theStoresAreReadableByTheirOwnerOnly()
    {
        QFETCH(int, modeBefore);
        QFETCH(int, modeAfter);
        QTemporaryDir dir;
        const QStringList stores = {dir.filePath(StorageBackend::primaryFileName()), dir.filePath(StorageBackend::mirrorFileName())};
        if (modeBefore >= 0) {
            // This backend is a temporary, so the files exist and are closed again before their
            // modes are changed.
            StorageBackend(dir.path(), nullptr).set(QStringLiteral("vellumora:scrollPosition"), "1");
            for (const QString &store : stores)
                QCOMPARE(::chmod(QFile::encodeName(store).constData(), mode_t(modeBefore)), 0);
        }
        {
            StorageBackend backend(dir.path(), nullptr);
            // Skipped for the read-only row, as 0400 & 0200 is 0. In the other rows the write
            // brings the journals into being before the files are listed.
            if (modeAfter & 0200)
                backend.set(QStringLiteral("vellumora:scrollPosition"), "2");
            // Listed while the backend is still open, because journals may be gone once it closes.
            for (const QString &file : QDir(dir.path()).entryList(QDir::Files)) {
                struct stat status
                {};
                QCOMPARE(::stat(QFile::encodeName(dir.filePath(file)).constData(), &status), 0);
                QVERIFY2((status.st_mode & 077) == 0, qPrintable(file + QStringLiteral(" %1").arg(status.st_mode & 0777, 0, 8)));
            }
        }
        for (const QString &store : stores) {
            struct stat status
            {};
            QCOMPARE(::stat(QFile::encodeName(store).constData(), &status), 0);
            // Compares the whole mode, not just the bits of group and others, so a read-only store
            // that was made writable is noticed too.
            QCOMPARE(int(status.st_mode & 0777), modeAfter);
        }
    }

    // The program opens the mirror twice (its own settings and the storage service): opening
    // the second must not cost the first its locks. Without them, the next program to read
    // the store takes the journal away, and every later write goes where nobody finds it.
    void aStoreOpenedTwiceKeepsItsLaterWrites()
    {
        QTemporaryDir dir;
        StorageBackend(dir.path(), nullptr).set(QStringLiteral("vellumora:content"), "\"seed\"");
        // This is the first opening of the mirror in this process and stays open to the end of the
        // test; the backend below is the second.
        LocalStore settings(dir.filePath(StorageBackend::mirrorFileName()));
        QVERIFY(settings.setItem(QStringLiteral("vellumora-language"), QStringLiteral("fr-FR")));
        StorageBackend backend(dir.path(), nullptr);
        backend.reconcile();
        backend.set(QStringLiteral("vellumora:scrollPosition"), "5");
        QCOMPARE(readInAnotherProcess(dir.path(), QStringLiteral("vellumora:scrollPosition")), QByteArray("5"));
        // The read above is where a lost lock would do its harm, and this second round is where it
        // would show: the child would still find 5 instead of 6.
        backend.set(QStringLiteral("vellumora:scrollPosition"), "6");
        QVERIFY(settings.setItem(QStringLiteral("vellumora-language"), QStringLiteral("de-DE")));
        QCOMPARE(readInAnotherProcess(dir.path(), QStringLiteral("vellumora:scrollPosition")), QByteArray("6"));
        QCOMPARE(readInAnotherProcess(dir.path(), QStringLiteral("vellumora-language")), QByteArray("de-DE"));
    }

    void theMirrorAnswersWhenThePrimaryLosesAValue()
    {
        QTemporaryDir dir;
        StorageBackend backend(dir.path(), nullptr);
        backend.set(QStringLiteral("vellumora:content"), json(JsonNode::string(QStringLiteral("kept"))));
        // The rows go but the table stays, so the primary's query succeeds and finds nothing. The
        // mirror has to answer this case without a warning being logged.
        tamperWithPrimary(dir.path(), QStringLiteral("DELETE FROM vellumora_data"));
        QCOMPARE(backend.get(QStringLiteral("vellumora:content")), std::optional<QByteArray>("\"kept\""));
    }

    void theMirrorAnswersWhenThePrimaryFails()
    {
        QTemporaryDir dir;
        StorageBackend backend(dir.path(), nullptr);
        backend.set(QStringLiteral("vellumora:content"), json(JsonNode::string(QStringLiteral("kept"))));
        backend.set(QStringLiteral("preferences"), "{}");
        tamperWithPrimary(dir.path(), QStringLiteral("DROP TABLE vellumora_data"));

        // An expected message must be announced before the call that logs it, and covers one
        // occurrence. It is also a check: the test fails if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Storage get error:")));
        QCOMPARE(backend.get(QStringLiteral("vellumora:content")), std::optional<QByteArray>("\"kept\""));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Storage set error:")));
        // The primary refuses this write, so the 40 read back below can only come from the mirror.
        backend.set(QStringLiteral("vellumora:scrollPosition"), "40");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Storage get error:")));
        QCOMPARE(backend.get(QStringLiteral("vellumora:scrollPosition")), std::optional<QByteArray>("40"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Storage keys error:")));
        // The list taken from the mirror lacks "preferences", though it was set above; the
        // primary's list in valuesRoundTripAndKeysAreListed includes it.
        QCOMPARE(backend.keys(), (QStringList{"vellumora:content", "vellumora:scrollPosition"}));
    }

    void removeAndClearEmptyBothStores()
    {
        QTemporaryDir dir;
        {
            StorageBackend backend(dir.path(), nullptr);
            backend.set(QStringLiteral("vellumora:content"), "\"text\"");
            backend.set(QStringLiteral("vellumora:scrollPosition"), "10");
            backend.set(QStringLiteral("preferences"), "{}");
            backend.remove(QStringLiteral("vellumora:content"));
            // As get() falls back to the mirror, an absent answer shows that the value has left
            // both stores.
            QCOMPARE(backend.get(QStringLiteral("vellumora:content")), std::nullopt);
            backend.clear();
            QCOMPARE(backend.get(QStringLiteral("preferences")), std::nullopt);
            QCOMPARE(backend.get(QStringLiteral("vellumora:scrollPosition")), std::nullopt);
            QVERIFY(backend.keys().isEmpty());
        }
        LocalStore mirror(dir.filePath(StorageBackend::mirrorFileName()));
        // Written straight to the mirror, outside the backend. clear() has to empty the backend's
        // own keys there and leave this one in place.
        mirror.setItem(QStringLiteral("vellumora-language"), QStringLiteral("fr-FR"));
        StorageBackend reopened(dir.path(), nullptr);
        reopened.clear();
        QCOMPARE(reopened.get(QStringLiteral("preferences")), std::nullopt);
        QCOMPARE(mirror.getItem(QStringLiteral("vellumora-language")), std::optional<QString>(QStringLiteral("fr-FR")));
    }

    void anUnparsableMirrorEntryReadsAsNull()
    {
        QTemporaryDir dir;
        LocalStore mirror(dir.filePath(StorageBackend::mirrorFileName()));
        // The primary has no row for the key, so the lookup reaches this text, which does not
        // parse and must read as absent.
        mirror.setItem(QStringLiteral("vellumora:content"), QStringLiteral("{not json"));
        StorageBackend backend(dir.path(), nullptr);
        QCOMPARE(backend.get(QStringLiteral("vellumora:content")), std::nullopt);
    }

    void tokensNeverReachTheDiskInTheClear()
    {
        QTemporaryDir dir;
        const QString token = QStringLiteral("sl.TOKEN-abcdefghijklmnopqrstuvwxyz-0123456789");
        auto secrets = SecretBox::open(dir.path(), SecretBox::KeySource::FileOnly);
        QVERIFY(secrets);
        {
            StorageBackend backend(dir.path(), secrets.get());
            // Adding the key's name makes the values differ, so an answer from the wrong slot
            // would be noticed. Looping over sealedKeys() covers keys added to that list later.
            for (const QString &key : StorageBackend::sealedKeys())
                backend.set(key, json(JsonNode::string(token + key)));
            QCOMPARE(backend.get(QStringLiteral("vellumora:dropbox_token")),
                     std::optional<QByteArray>(json(JsonNode::string(token + QStringLiteral("vellumora:dropbox_token")))));
            // A stored JSON null reads back as absent, not as the text "null".
            backend.set(QStringLiteral("vellumora:googledrive_token"), "null");
            QCOMPARE(backend.get(QStringLiteral("vellumora:googledrive_token")), std::nullopt);
        }
        // The backend is closed by now, and the search takes in hidden files and subfolders, so
        // journals or temporary files left behind are looked at as well.
        QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int checked = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("TOKEN-abcdefghijklmnopqrstuvwxyz"), qPrintable(file.fileName()));
            ++checked;
        }
        // Guards against a search that found no files and so passed without checking anything.
        QVERIFY(checked >= 2);

        // Another key cannot open them: they read as absent, never as garbage.
        QFile::remove(dir.filePath(QStringLiteral("storage.key")));
        // With storage.key removed, this call has to come up with a different key, while the
        // stores still hold values sealed under the first one.
        auto otherKey = SecretBox::open(dir.path(), SecretBox::KeySource::FileOnly);
        StorageBackend withOtherKey(dir.path(), otherKey.get());
        QCOMPARE(withOtherKey.get(QStringLiteral("vellumora:dropbox_token")), std::nullopt);

        StorageBackend withoutKey(dir.path(), nullptr);
        // The expected warning is the check here: without a key, a token must be refused rather
        // than written as it is.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Storage set error: no key to seal")));
        withoutKey.set(QStringLiteral("vellumora:dropbox_refresh_token"), json(JsonNode::string(token)));
    }

    void theServiceAnswersInCallOrderOnTheCallersThread()
    {
        QTemporaryDir dir;
        Storage storage(dir.path(), nullptr);
        // The callbacks hold references to this list and to the locals below, which must outlive
        // them.
        QList<int> order;
        constexpr int kWrites = 30;
        for (int i = 0; i < kWrites; ++i)
            storage.set(QStringLiteral("vellumora:scrollPosition"), QByteArray::number(i), [&order, i] {
                QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
                order.append(i);
            });
        std::optional<QByteArray> last;
        storage.get(QStringLiteral("vellumora:scrollPosition"), [&last](std::optional<QByteArray> value) { last = value; });
        // Runs the event loop until the read is answered. The read was queued after the 30 writes,
        // so their callbacks must have run by then, and the value must be that of the last write,
        // 29.
        QTRY_VERIFY(last.has_value());
        QCOMPARE(*last, QByteArray::number(kWrites - 1));
        QCOMPARE(order.size(), kWrites);
        for (int i = 0; i < kWrites; ++i)
            QCOMPARE(order.at(i), i);

        QStringList keys;
        bool cleared = false;
        storage.clear([&cleared] { cleared = true; });
        storage.keys([&keys](QStringList listed) { keys = listed; });
        QTRY_VERIFY(cleared);
        QTRY_VERIFY(keys.isEmpty());
    }

    void queuedWritesAreFinishedWhenTheServiceCloses()
    {
        QTemporaryDir dir;
        {
            // No callback is given and nothing waits for the writes, so the destructor at the end
            // of this scope has to finish the queue. The last of the 20 values is "19".
            Storage storage(dir.path(), nullptr);
            for (int i = 0; i < 20; ++i)
                storage.set(QStringLiteral("vellumora:content"), json(JsonNode::string(QString::number(i))));
        }
        StorageBackend backend(dir.path(), nullptr);
        QCOMPARE(backend.get(QStringLiteral("vellumora:content")), std::optional<QByteArray>("\"19\""));
    }

    void keysSurviveAKillInTheMiddleOfABurstOfSaves()
    {
        QTemporaryDir dir;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kBurstChildFlag), dir.path()});
        QVERIFY(child.waitForStarted());
        QByteArray output;
        // Forty completed saves put the kill well inside the burst; the wait gives up after 20
        // seconds.
        QVERIFY(QTest::qWaitFor(
            [&] {
                child.waitForReadyRead(100);
                output += child.readAllStandardOutput();
                return output.count('\n') >= 40;
            },
            20000));
        child.kill();
        QVERIFY(child.waitForFinished());
        // Collects the lines printed between the last read and the kill, without which
        // lastCompleted would be too low.
        output += child.readAllStandardOutput();
        // Trimming drops the final newline, which would otherwise leave an empty last line that
        // reads as 0.
        const QList<QByteArray> lines = output.trimmed().split('\n');
        const int lastCompleted = lines.last().split(' ').last().toInt();
        QVERIFY(lastCompleted >= 40);

        StorageBackend reopened(dir.path(), nullptr);
        const std::optional<QByteArray> record = reopened.get(QStringLiteral("preferences"));
        QVERIFY(record.has_value());
        const std::optional<JsonNode> parsed = JsonNode::parse(*record);
        QVERIFY2(parsed.has_value(), record->constData());
        const int n = int(parsed->find(QStringLiteral("n"))->toNumber());
        // If the last line was "saved 57", the store may hold 57, or 58 when the kill came after
        // the write but before its line.
        QVERIFY2(n == lastCompleted || n == lastCompleted + 1, qPrintable(QStringLiteral("%1 vs %2").arg(n).arg(lastCompleted)));
        QCOMPARE(parsed->find(QStringLiteral("pad"))->toString().size(), 2000);

        const std::optional<QByteArray> content = reopened.get(QStringLiteral("vellumora:content"));
        QVERIFY(content.has_value());
        const int contentN = JsonNode::parse(*content)->toString().toInt();
        QVERIFY(contentN == lastCompleted || contentN == lastCompleted + 1);
    }
};

int main(int argc, char **argv)
{
    // Comes before the roles are chosen, as Qt's SQL drivers and applicationFilePath() need an
    // application object.
    QCoreApplication app(argc, argv);
    // The count includes the program's name: three for name, flag and folder, and four below with
    // the key. The child roles must be picked out before QTest reads the arguments as its own.
    if (argc == 3 && qstrcmp(argv[1], kBurstChildFlag) == 0)
        return runSaveBurst(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && qstrcmp(argv[1], kReadChildFlag) == 0)
        return runReadMirror(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestStorage test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_storage.moc"
