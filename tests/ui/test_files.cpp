/*
 * Tests the path of a script from a file on disk to an import. The early cases call the plain
 * functions for names, decoding, refusal of bytes and atomic writing directly. The later ones
 * drive a FileLoaderState over a FileStore: a name check answers at once, the read finishes later
 * through the event loop, and the result is either a fileImported signal with the store updated or
 * an error text. Those tests therefore wait for loading() to fall or for the signal count to rise
 * before they look at the outcome.
 */
#include "files/file_loader_state.h"
#include "files/file_system.h"
#include "files/file_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace vellumora::ui;

// Lets the enum travel in a QVariant, which QFETCH and the test columns rely on. The macro has to
// stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(vellumora::ui::ScriptRefusal)

namespace {
// Returns the full path, or an empty string if the file cannot be opened. The QFile is closed when
// the function returns, so the bytes are flushed before a caller reads them. The directory object
// must outlive the path, as its destructor deletes the content.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}
} // namespace

class TestFiles : public QObject
{
    Q_OBJECT
private slots:
    void extensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("ensured");
        QTest::newRow("none") << "talk"
                              << ""
                              << "talk.md";
        QTest::newRow("upper txt") << "talk.TXT"
                                   << ".TXT"
                                   << "talk.TXT";
        QTest::newRow("markdown") << "talk.markdown"
                                  << ".markdown"
                                  << "talk.markdown";
        // An extension that is not one for scripts is kept and ".md" is added after it, so
        // "talk.doc" becomes "talk.doc.md" and not "talk.md".
        QTest::newRow("doc") << "talk.doc"
                             << ".doc"
                             << "talk.doc.md";
        // A leading dot alone does not start an extension: ".md" is a bare name, and so it gets
        // ".md" added like "talk" does.
        QTest::newRow("only a dot name") << ".md"
                                         << ""
                                         << ".md.md";
        // Only the part from the last dot counts, so the dot after "my" is ignored.
        QTest::newRow("two dots") << "my.talk.md"
                                  << ".md"
                                  << "my.talk.md";
    }

    void extensions()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, ensured);
        QCOMPARE(getFileExtension(name), extension);
        QCOMPARE(ensureMarkdownExtension(name), ensured);
    }

    void acceptance_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("accepted");
        // A known extension is enough whatever its case, even when the type says nothing useful.
        QTest::newRow("upper MD") << "Notes.MD"
                                  << "application/octet-stream" << true;
        // With neither an extension nor a type there is nothing to refuse by, so the name passes;
        // the content is judged after reading.
        QTest::newRow("no extension, no type") << "README"
                                               << "" << true;
        QTest::newRow("plain text type") << "notes"
                                         << "text/plain" << true;
        QTest::newRow("x-markdown type") << "notes"
                                         << "text/x-markdown" << true;
        QTest::newRow("png") << "image.png"
                             << "image/png" << false;
        QTest::newRow("docx") << "talk.docx"
                              << "application/zip" << false;
    }

    void acceptance()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(bool, accepted);
        QCOMPARE(isAcceptedScriptFile(name, mime), accepted);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray("Hola") << "Hola";
        QTest::newRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBF# Title") << "# Title";
        // 0xFF can never occur in UTF-8, so it becomes U+FFFD, written EF BF BD, and the text
        // around it survives. The literals are split because "b" is a hex digit and would
        // otherwise be taken into the escape before it.
        QTest::newRow("invalid byte replaced") << QByteArray("a\xFF"
                                                             "b")
                                               << QString::fromUtf8("a\xEF\xBF\xBD"
                                                                    "b");
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("accents") << QByteArray("Gui\xC3\xB3n") << QString::fromUtf8("Gui\xC3\xB3n");
    }

    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeScriptText(bytes), text);
    }

    void onlyTextWithSomethingInItIsAScript_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ScriptRefusal>("refusal");
        QTest::newRow("markdown") << QByteArray("# Title\n\nText.\n") << ScriptRefusal::None;
        QTest::newRow("accents") << QByteArray("Gui\xC3\xB3n") << ScriptRefusal::None;
        // Two of the 40 bytes are not valid UTF-8. That little damage is tolerated, so an old
        // Latin-1 text can still be imported with replacement characters.
        QTest::newRow("latin-1 accents, a few bad bytes") << QByteArray("La canci\xF3"
                                                                        "n del guion, le\xED"
                                                                        "da en voz alta.")
                                                          << ScriptRefusal::None;
        QTest::newRow("one character") << QByteArray("x") << ScriptRefusal::None;
        QTest::newRow("nothing") << QByteArray() << ScriptRefusal::Empty;
        // The mark is not counted as content: without it nothing is left, hence Empty.
        QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF") << ScriptRefusal::Empty;
        QTest::newRow("white space only") << QByteArray(" \n\t\r\n  ") << ScriptRefusal::Empty;
        // The length is given because the data holds NUL bytes, at which the constructor would
        // otherwise stop.
        QTest::newRow("png header") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << ScriptRefusal::NotText;
        // A single NUL among eight letters is enough for NotText, unlike a few invalid bytes.
        QTest::newRow("one NUL in text") << QByteArray("text\0more", 9) << ScriptRefusal::NotText;
        // Without a NUL the share of bad bytes has to decide. Only "a", "b" and "(" (0x28) decode
        // here; the other 8 of 11 bytes are invalid, against 2 of 40 in the Latin-1 row.
        QTest::newRow("binary without NUL") << QByteArray("\x89\xFE\x91"
                                                          "ab\xC3\x28\xE2\x82\xFF\x80")
                                            << ScriptRefusal::NotText;
        // E2 82 begins a three-byte character whose last byte is absent. Such a tail counts as
        // slight damage, not as binary data.
        QTest::newRow("truncated sequence at the end")
            << QByteArray("A script cut off in the middle of a character \xE2\x82") << ScriptRefusal::None;
    }

    void onlyTextWithSomethingInItIsAScript()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ScriptRefusal, refusal);
        QCOMPARE(checkScriptBytes(bytes), refusal);
        QTemporaryDir dir;
        // The same bytes go through a real file, so the direct check and the reader must agree. A
        // refusal is not a read error: error stays empty, refusal carries the reason and no text
        // is handed out.
        const TextReadResult read = readTextFile(writeFile(dir, "script.md", bytes));
        QVERIFY(read.error.isEmpty());
        QCOMPARE(read.refusal, refusal);
        QCOMPARE(read.text.isEmpty(), refusal != ScriptRefusal::None || bytes.isEmpty());
    }

    void atomicWritesLeaveNoPartialFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("script.md"));
        QCOMPARE(writeTextFileAtomically(path, QStringLiteral("¿Qué?\n")), std::nullopt);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The bytes on disk are UTF-8 without a byte-order mark: "¿" is C2 BF and "é" is C3 A9,
        // and the line end stays a single \n.
        QCOMPARE(written.readAll(), QByteArray("\xC2\xBFQu\xC3\xA9?\n"));

        // The parent folders do not exist and are not created, so the write has to return an error
        // text.
        const std::optional<QString> failed = writeTextFileAtomically(dir.filePath(QStringLiteral("missing/dir/x.md")), "text");
        QVERIFY(failed.has_value());
        QVERIFY(!failed->isEmpty());
        // Neither the finished write nor the failed one may leave a working file beside the
        // script.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"script.md"});
    }

    void theLoaderChecksReadsCleansAndRecords()
    {
        QTemporaryDir dir;
        FileStore files(nullptr);
        FileLoaderState loader(files);
        QSignalSpy imported(&loader, &FileLoaderState::fileImported);

        // Refused by name alone, before any read, so the error can be checked without running the
        // event loop.
        loader.processFiles({QUrl::fromLocalFile(writeFile(dir, "image.png", QByteArray("\x89PNG\r\n\x1a\n", 8)))});
        QCOMPARE(loader.error(), QStringLiteral("Please select a valid markdown or text file (.md, .txt, .markdown)"));
        QCOMPARE(imported.count(), 0);

        const QString script = writeFile(dir, "Talk.MD", "\xEF\xBB\xBFHello <script>alert(1)</script> world\n<script>\nkept\n</script>");
        const QString other = writeFile(dir, "other.txt", "second");
        // Only the first of several files is imported, as the single signal with the name
        // "Talk.MD" shows.
        loader.processFiles({QUrl::fromLocalFile(script), QUrl::fromLocalFile(other)});
        // Starting a new read clears the old error at once, and loading() is already true when the
        // call returns.
        QVERIFY(loader.error().isEmpty());
        QVERIFY(loader.loading());
        QTRY_COMPARE(imported.count(), 1);
        // The byte-order mark is gone, and the one-line element is cut out together with its
        // content. The spaces on both sides of it stay, which gives two in a row. The block that
        // spans lines is expected unchanged.
        QCOMPARE(imported.first().at(0).toString(), QStringLiteral("Hello  world\n<script>\nkept\n</script>"));
        QCOMPARE(imported.first().at(1).toString(), QStringLiteral("Talk.MD"));
        // processFiles passes no path along with the text. openPicked, further down, does pass
        // one, and the store then keeps it as the current file handle.
        QCOMPARE(imported.first().at(2).toString(), QString());
        QVERIFY(!loader.loading());
        QVERIFY(loader.selectedName().isEmpty());
        QCOMPARE(files.currentFileName(), QStringLiteral("Talk.MD"));

        loader.openPicked(QUrl::fromLocalFile(other));
        QTRY_COMPARE(imported.count(), 2);
        QCOMPARE(imported.last().at(2).toString(), other);
        QCOMPARE(files.currentFileHandle(), other);

        // A file that cannot be a script is refused after reading; nothing is replaced.
        loader.processFiles({QUrl::fromLocalFile(writeFile(dir, "empty.md", ""))});
        QTRY_VERIFY(!loader.loading());
        QCOMPARE(loader.error(), scriptRefusalMessageKey(ScriptRefusal::Empty));
        // The name ends in .md and passes the name check, so only the bytes can reveal that this
        // is no text.
        loader.openPicked(QUrl::fromLocalFile(writeFile(dir, "photo.md", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10))));
        QTRY_VERIFY(!loader.loading());
        QCOMPARE(loader.error(), scriptRefusalMessageKey(ScriptRefusal::NotText));
        // Both refusals must leave the count and the current handle as the last good import set
        // them.
        QCOMPARE(imported.count(), 2);
        QCOMPARE(files.currentFileHandle(), other);
    }

    void readFailuresAreReported_data()
    {
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("chosen") << false << "Error reading file: ";
        QTest::newRow("picked") << true << "Failed to open file: ";
    }

    void readFailuresAreReported()
    {
        QFETCH(bool, picked);
        QFETCH(QString, prefix);
        QTemporaryDir dir;
        FileStore files(nullptr);
        FileLoaderState loader(files);
        QSignalSpy imported(&loader, &FileLoaderState::fileImported);
        // The folder exists and the name is acceptable, so the failure comes from opening the file
        // and not from the name check.
        const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.md")));
        picked ? loader.openPicked(missing) : loader.processFiles({missing});
        QTRY_VERIFY(!loader.loading());
        QVERIFY2(loader.error().startsWith(prefix), qPrintable(loader.error()));
        // Something must follow the prefix, so that the user learns the reason for the failure.
        QVERIFY(loader.error().size() > prefix.size());
        QCOMPARE(imported.count(), 0);
        QVERIFY(!files.hasCurrentFile());
    }

    void aPipeOrFolderChosenForImportIsRefusedAtOnce()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("pipe.md"));
        // Opening a pipe for reading normally blocks until a writer appears, and none ever does
        // here. A loader that simply opened it would hang, which the two-second limit below turns
        // into a failure.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The .md ending gets the folder past the name check, so it has to be refused for what it
        // is.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.md")));
        FileStore files(nullptr);
        FileLoaderState loader(files);
        QSignalSpy imported(&loader, &FileLoaderState::fileImported);
        for (const QString &path : {fifo, dir.filePath(QStringLiteral("folder.md"))}) {
            loader.processFiles({QUrl::fromLocalFile(path)});
            QTRY_VERIFY_WITH_TIMEOUT(!loader.loading(), 2000);
            QVERIFY2(loader.error().startsWith(QLatin1String("Error reading file: ")), qPrintable(loader.error()));
        }
        QCOMPARE(imported.count(), 0);
    }

    void aLargeFileIsReadWhileTheEventLoopRuns()
    {
        QTemporaryDir dir;
        QByteArray big;
        big.reserve(30 * 1024 * 1024);
        const QByteArray line("A line of a very long script, read without freezing the window.\n");
        // Whole lines are added until 30 MiB is reached, so the final size can be slightly above
        // that. The checks below use big.size() and not the round number.
        while (big.size() < 30 * 1024 * 1024)
            big.append(line);
        const QString path = writeFile(dir, "big.md", big);
        const QString small = writeFile(dir, "small.md", "small");

        FileStore files(nullptr);
        FileLoaderState loader(files);
        QSignalSpy imported(&loader, &FileLoaderState::fileImported);
        // Declared before the timer whose handler writes to it, so it outlives the timer. The
        // timer fires only while this thread's event loop runs, which makes the count a measure of
        // how free the thread stayed.
        int ticks = 0;
        QTimer heartbeat;
        heartbeat.setInterval(5);
        connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
        heartbeat.start();
        loader.processFiles({QUrl::fromLocalFile(path)});
        // Starts while the first read is still under way. Neither read cancels the other, so two
        // imports are expected.
        loader.processFiles({QUrl::fromLocalFile(small)});
        QTRY_VERIFY_WITH_TIMEOUT(imported.count() == 2, 60000);
        QVERIFY2(ticks > 2, "the event loop stood still while the file was read");
        // Imports follow the order in which the reads finish: the small one first.
        QCOMPARE(imported.at(0).at(1).toString(), QStringLiteral("small.md"));
        // Characters and bytes can be compared because the text is pure ASCII.
        QCOMPARE(imported.at(1).at(0).toString().size(), big.size());
        // The import that finishes last sets the current file, even though the small one was
        // requested later.
        QCOMPARE(files.currentFileName(), QStringLiteral("big.md"));
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "test_files.moc"
