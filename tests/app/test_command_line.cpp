// Runs the built program as a user would and checks what it answers.
#include "diagnostics/display_crash_hook.h"
#include "shell/single_instance.h"
#include "core/ordered_json.h"
#include "storage/storage_backend.h"
#include "prompter/teleprompter_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <csignal>

#include <sys/stat.h>

namespace {
// What a finished program left behind. A status of -1 means it gave no exit code of its own: it
// crashed, did not start or ran out of time.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// extraEnvironment: NAME=value entries.
Run runProgram(const QStringList &arguments, const QString &dataDir, int timeoutMs = 30000, const QStringList &extraEnvironment = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These settings replace whatever the caller's environment holds: the program gets the test's
    // data folder and needs neither a display nor a graphics card.
    env.insert(QStringLiteral("VELLUMORA_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // Applied last, so an entry can override the settings above. The cut is at the first equals
    // sign: "QT_QPA_PLATFORM=offscreen:configfile=a.json" sets QT_QPA_PLATFORM to
    // "offscreen:configfile=a.json".
    for (const QString &entry : extraEnvironment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELLUMORA_EXECUTABLE), arguments);
    Run run;
    // waitForFinished also returns false when the program could not be started, so that case is
    // reported as a time-out too. After the kill, the second wait collects the process before
    // QProcess is destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("timed out");
        return run;
    }
    // The exit code means nothing after a crash, so -1 stands in for it.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A program left running, its output merged into one channel.
void startProgram(QProcess &process, const QString &dataDir, const QStringList &arguments = {})
{
    // Returns without waiting. The caller owns the process, connects to its output beforehand and
    // has to end it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLUMORA_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    process.setProcessEnvironment(env);
    // With one channel, a single readyRead handler sees what goes to standard output and to
    // standard error, in the order it arrives.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VELLUMORA_EXECUTABLE), arguments);
}

// Counts the pixels that pass the test in the rows from fromY up to, but not including, toY, over
// the full width.
int pixelsWhere(const QImage &image, int fromY, int toY, const std::function<bool(QColor)> &test)
{
    int count = 0;
    for (int y = fromY; y < toY; ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixelColor(x, y));
    }
    return count;
}
} // namespace

// Each slot launches the real executable, and the matching _data slot supplies its rows. The
// temporary folder is shared by the whole class and lives until the end, so tests that need a
// state of their own use distinct names in it or a folder of their own.
class TestCommandLine : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Status 2 marks a command line the program refuses, 0 one it answers. An empty expected text
    // matches any output, so each row checks just the stream it names.
    void optionsAnswerWithoutOpeningAWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stdoutHas");
        QTest::addColumn<QString>("stderrHas");
        QTest::newRow("version") << QStringList{"--version"} << 0 << "Vellumora " VELLUMORA_VERSION << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--screenshot"
                              << "";
        QTest::newRow("help names the program") << QStringList{"--help"} << 0 << "Usage: vellumora [options] FILE"
                                                << "";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << ""
                                        << "Unknown option 'frobnicate'";
        QTest::newRow("screenshot without file") << QStringList{"--screenshot"} << 2 << ""
                                                 << "screenshot";
        QTest::newRow("screenshot not png") << QStringList{"--screenshot", "shot.jpg"} << 2 << ""
                                            << ".png";
        // The "1" belongs to --bench-scroll. Each option is valid by itself, which leaves the
        // combination as the reason for the refusal.
        QTest::newRow("two probes at once") << QStringList{"--bench-startup", "--bench-scroll", "1"} << 2 << ""
                                            << "cannot be combined";
        QTest::newRow("seconds not a number") << QStringList{"--bench-scroll", "nan"} << 2 << ""
                                              << "a number of seconds";
        QTest::newRow("seconds without end") << QStringList{"--bench-scroll", "inf"} << 2 << ""
                                             << "a number of seconds";
        QTest::newRow("no seconds at all") << QStringList{"--bench-scroll", "0"} << 2 << ""
                                           << "a number of seconds";
        // From here on the seconds are valid, so the message has to come from the second option.
        QTest::newRow("a speed without end") << QStringList{"--bench-scroll", "1", "--bench-speed", "inf"} << 2 << ""
                                             << "a speed above 0";
        QTest::newRow("a speed backwards") << QStringList{"--bench-scroll", "1", "--bench-speed", "-5"} << 2 << ""
                                           << "a speed above 0";
        QTest::newRow("presses below one") << QStringList{"--bench-scroll", "1", "--bench-keys", "-5"} << 2 << ""
                                           << "--bench-keys";
        QTest::newRow("presses not a number") << QStringList{"--bench-scroll", "1", "--bench-keys", "many"} << 2 << ""
                                              << "--bench-keys";
        QTest::newRow("help names follow mode's recording") << QStringList{"--help"} << 0 << "--voice-input <FILE.wav>"
                                                            << "";
        QTest::newRow("voice exit alone") << QStringList{"--voice-exit"} << 2 << ""
                                          << "--voice-exit needs --voice-input";
        QTest::newRow("voice input without recording") << QStringList{"--voice-input"} << 2 << ""
                                                       << "voice-input";
    }

    void optionsAnswerWithoutOpeningAWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);
        // A program that opened its window instead of answering would run into the time-out and
        // fail on the status.
        const Run run = runProgram(arguments, m_dir.path());
        QCOMPARE(run.status, status);
        QVERIFY2(run.out.contains(stdoutHas), qPrintable(run.out));
        QVERIFY2(run.err.contains(stderrHas), qPrintable(run.err));
    }

    // A portable install names its data folder; the probes still run on a folder of their own.
    void probesLeaveTheNamedDataFolderAlone_data()
    {
        // One row for each probe; the second asks for one second of scrolling.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("start-up") << QStringList{"--bench-startup"};
        QTest::newRow("scrolling") << QStringList{"--bench-scroll", "1"};
    }

    void probesLeaveTheNamedDataFolderAlone()
    {
        QFETCH(QStringList, arguments);
        // A fresh folder instead of the shared one, because the listing below must hold exactly
        // one entry.
        QTemporaryDir data;
        QFile kept(data.filePath(QStringLiteral("kept.txt")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("the user's own");
        kept.close();
        // The probes get two minutes, four times the usual limit.
        const Run run = runProgram(arguments, data.path(), 120000);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        // Hidden entries are listed as well, so a dot file or a lock left in the folder would fail
        // the comparison.
        QCOMPARE(QDir(data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"kept.txt"});
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the user's own"));
        if (arguments.first() == QLatin1String("--bench-scroll")) {
            // The longest frame is placed in the run, so a hitch can be found again.
            const QRegularExpressionMatch longest = QRegularExpression(QStringLiteral(R"(max [0-9.]+ ms at ([0-9.]+) s)")).match(run.out);
            QVERIFY2(longest.hasMatch(), qPrintable(run.out));
            // The run was asked to last one second; the bound of 1.5 leaves room for it to end
            // late. A line such as "max 18.4 ms at 0.73 s" gives 0.73 and passes.
            QVERIFY2(longest.captured(1).toDouble() > 0 && longest.captured(1).toDouble() <= 1.5, qPrintable(run.out));
        }
    }

    void renderMarkdownPrintsTheDisplayMarkup()
    {
        QFile script(m_dir.filePath(QStringLiteral("talk.md")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // One input for several rules. The byte order mark in front must not keep "# Hello" from
        // being a heading. In the link, taking out the inner "javascript:" once would join the
        // rest into "javascript:go", so a single pass of cleaning is not enough.
        script.write("\xEF\xBB\xBF# Hello\n\nH~2~O and ==this== <script>steal()</script>[x](javajavascript:script:go)\n");
        script.close();
        const Run run = runProgram({QStringLiteral("--render-markdown"), script.fileName()}, m_dir.filePath(QStringLiteral("data")));
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.startsWith(QLatin1String("<div class=\"teleprompter-padding-top\"")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QLatin1String("<sub>2</sub>")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QLatin1String("<mark>this</mark>")), qPrintable(run.out));
        // The start-up line of a normal run, with its rocket, must not mix with markup that may be
        // piped elsewhere.
        QVERIFY(!run.out.contains(QLatin1String("🚀")));
        // Cleaned as an import would be.
        QVERIFY2(!run.out.contains(QLatin1String("steal")) && !run.out.contains(QLatin1String("javascript")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QLatin1String("<h1 id=\"hello\">")), qPrintable(run.out));

        // A dash as the file name means standard input. This process is driven by hand because
        // runProgram() has no way to write to the program.
        QProcess fromStdin;
        fromStdin.start(QStringLiteral(VELLUMORA_EXECUTABLE), {QStringLiteral("--render-markdown"), QStringLiteral("-")});
        QVERIFY(fromStdin.waitForStarted());
        fromStdin.write("*hi*");
        // The program sees the end of its input only once this side is closed; without it, both
        // would wait for each other.
        fromStdin.closeWriteChannel();
        QVERIFY(fromStdin.waitForFinished());
        QCOMPARE(fromStdin.exitCode(), 0);
        QVERIFY(fromStdin.readAllStandardOutput().contains("<em>hi</em>"));
    }

    // Whatever is not a regular file is refused at once, naming it: a device never ends, a
    // pipe without a writer never answers.
    void renderMarkdownRefusesWhatIsNotAScriptFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        // The rows' files are made here, before the first row runs. Nobody opens this pipe for
        // writing, so a plain open for reading would block.
        const QString fifo = m_dir.filePath(QStringLiteral("pipe.md"));
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        const QString loop = m_dir.filePath(QStringLiteral("loop.md"));
        // A link that points to itself can never be resolved; opening it fails with the system's
        // message about too many symbolic links.
        QFile::link(loop, loop);
        QFile large(m_dir.filePath(QStringLiteral("large.md")));
        // Growing the file sets its length without writing 33 MiB of content. It is 1 MiB above
        // the limit named in the expected message.
        if (large.open(QIODevice::WriteOnly))
            large.resize(33 * 1024 * 1024);
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("absent.md")) << "No such file";
        QTest::newRow("pipe") << fifo << "not a regular file";
        QTest::newRow("device") << "/dev/zero"
                                << "not a regular file";
        QTest::newRow("random device") << "/dev/urandom"
                                       << "not a regular file";
        QTest::newRow("folder") << m_dir.path() << "a folder";
        QTest::newRow("link loop") << loop << "symbolic links";
        QTest::newRow("over 32 MiB") << large.fileName() << "larger than 32 MiB";
    }

    void renderMarkdownRefusesWhatIsNotAScriptFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        // Five seconds instead of thirty: a program that blocks on the pipe or keeps reading a
        // device is killed and shows up as status -1, not 1.
        const Run run = runProgram({QStringLiteral("--render-markdown"), path}, m_dir.filePath(QStringLiteral("data")), 5000);
        QCOMPARE(run.status, 1);
        // The message has to name the path as it was given as well as the reason.
        QVERIFY2(run.err.contains(QLatin1String("cannot read ") + path) && run.err.contains(reason), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }

    void anUnusableDataDirectoryEndsWithStatus101()
    {
        // A regular file stands where a parent folder would be needed, so "data" cannot be created
        // below it, whatever the user's permissions.
        QFile blocker(m_dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Run run = runProgram({}, blocker.fileName() + QStringLiteral("/data"));
        QCOMPARE(run.status, 101);
        QVERIFY2(run.err.contains(QLatin1String("data directory")), qPrintable(run.err));
    }

    // On a large screen the window has its configured size; on a small one, or one scaled up
    // for low vision, it takes the room there is, frame included, and no more.
    void screenshotSavesTheFirstPageAndExits_data()
    {
        // Screen sizes are in physical pixels, window sizes in units before scaling. At 150 % the
        // configured 1200 x 800 needs 1800 x 1200 pixels, more than the 1600 x 1000 screen has, so
        // that row expects a window limited by the screen.
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("window"); // as configured
        QTest::newRow("1600 x 1000") << QSize(1600, 1000) << 1.0 << QSize(1200, 800);
        QTest::newRow("1280 x 800") << QSize(1280, 800) << 1.0 << QSize(1200, 800);
        QTest::newRow("800 x 600") << QSize(800, 600) << 1.0 << QSize(1200, 800);
        QTest::newRow("1600 x 1000 at 150 %") << QSize(1600, 1000) << 1.5 << QSize(1200, 800);
        QTest::newRow("1600 x 1000 at 200 %") << QSize(1600, 1000) << 2.0 << QSize(1200, 800);
    }

    void screenshotSavesTheFirstPageAndExits()
    {
        QFETCH(QSize, pixels);
        QFETCH(double, scale);
        QFETCH(QSize, window);
        // In the screen's pixels, as the picture is saved.
        const QSize configured = (window.toSizeF() * scale).toSize();
        // "1600 x 1000 at 150 %" becomes "1600x1000at150". The tag keeps the files and the data
        // folder of one row apart from those of the others.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(QRegularExpression(QStringLiteral("[ %]")));
        const QString screens = m_dir.filePath(tag + QStringLiteral(".json"));
        QFile config(screens);
        QVERIFY(config.open(QIODevice::WriteOnly));
        // Qt's offscreen platform reads its screens from such a file, which lets one machine stand
        // in for several displays.
        config.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2}]}")
                         .arg(pixels.width())
                         .arg(pixels.height())
                         .toUtf8());
        config.close();
        const QString shot = m_dir.filePath(tag + QStringLiteral(".png"));
        const QString data = m_dir.filePath(QStringLiteral("data-") + tag);
        // The platform entry replaces the plain "offscreen" set by runProgram(), and the scale
        // factor applies to this launch alone.
        const Run run = runProgram({QStringLiteral("--screenshot"), shot}, data, 30000,
                                   {QStringLiteral("QT_QPA_PLATFORM=offscreen:configfile=") + screens,
                                    QStringLiteral("QT_SCALE_FACTOR=") + QString::number(scale)});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("🚀 Starting Vellumora " VELLUMORA_VERSION)), qPrintable(run.out));
        const QImage image(shot);
        QVERIFY(!image.isNull());
        const QSize shown = image.size();
        // Each side is the configured one, or all the screen has less what the platform's
        // frame takes.
        const auto fits = [scale](int side, int wanted, int room) { return side == wanted || (side <= room && side > room - 10 * scale); };
        // The first condition says the picture is no larger than the window or the screen in
        // either direction; the others say it is not needlessly small. On the 800 x 600 screen at
        // scale 1, widths from 791 to 800 pass; at scale 2 on 1600 pixels, the width must be above
        // 1580.
        QVERIFY2(shown.boundedTo(configured).boundedTo(pixels) == shown && fits(shown.width(), configured.width(), pixels.width())
                     && fits(shown.height(), configured.height(), pixels.height()),
                 qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
        // The centre of the picture must be background, with no text drawn there.
        QCOMPARE(image.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::black));
        // A data folder the program makes is readable by the user alone.
        QCOMPARE(QFile::permissions(data),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    }

    // The fault guarded against: a stored script whose display stops the program would stop
    // every later start too. The next start holds it back, shows the sample, says why and
    // keeps the script.
    void aStoredScriptThatStoppedTheDisplayIsHeldBackAtTheNextStart()
    {
        using namespace vellumora::ui;
        // Two runs share this folder: the second has to find what the first left in it.
        const QString data = m_dir.filePath(QStringLiteral("crashing-script"));
        QVERIFY(QDir().mkpath(data));
        const QString contentKey = QString::fromLatin1(TeleprompterStore::kContentKey);
        // The marker is what the program's test hook looks for, so the script is otherwise an
        // ordinary one.
        const QString script = QStringLiteral("# Talk\n\n") + QLatin1String(kTestCrashMarker) + QLatin1Char('\n');
        // Puts the script in the store before the program starts, in the JSON form the later
        // comparison expects. The temporary backend is gone at the end of the statement.
        StorageBackend(data, nullptr).set(contentKey, JsonNode::string(script).toJson());
        // The locale is fixed because the checks below look for English sentences.
        const QStringList crashingEnglishDisplay{QStringLiteral("VELLUMORA_TEST_CRASH_ON_DISPLAY=1"), QStringLiteral("LANG=en_US.UTF-8"),
                                                 QStringLiteral("LC_ALL=en_US.UTF-8"), QStringLiteral("LANGUAGE=en_US")};
        const QString shot = m_dir.filePath(QStringLiteral("held-back.png"));

        const Run crashed = runProgram({QStringLiteral("--screenshot"), shot}, data, 30000, crashingEnglishDisplay);
        // A time-out would give -1 too; the message tells the intended stop from a program that
        // hung.
        QVERIFY2(crashed.status == -1 && crashed.err.contains(QLatin1String("Stopping on purpose")), qPrintable(crashed.err));

        // Still armed: showing the script again would stop this run as well.
        const Run next = runProgram({QStringLiteral("--screenshot"), shot}, data, 30000, crashingEnglishDisplay);
        QVERIFY2(next.status == 0, qPrintable(next.out + next.err));
        // The log gives the length of the script, and the check after next makes sure its text
        // stays out of the log.
        QVERIFY2(next.err.contains(QStringLiteral("the stored script (%1 characters)").arg(script.size())), qPrintable(next.err));
        QVERIFY2(next.err.contains(QLatin1String("The last script stopped Vellumora while it was being shown")), qPrintable(next.err));
        QVERIFY2(!next.err.contains(QLatin1String(kTestCrashMarker)), qPrintable(next.err));
        // Holding the script back must not change it: the stored value is compared with the very
        // JSON written at the start.
        QCOMPARE(StorageBackend(data, nullptr).get(contentKey), std::optional(JsonNode::string(script).toJson()));
        // The warning banner at the top, and below the band, above the toolbar, the sample's
        // first lines in dimmed white.
        const QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32);
        // Looks at the top quarter for the banner's orange: red from 240, green from 137 to 167,
        // blue below 16. The tolerance allows for blending at the edges, and the minimum count
        // keeps a few stray pixels from passing.
        const int warnings = pixelsWhere(image, 0, image.height() / 4, [](QColor c) {
            return qAbs(c.red() - 0xFF) < 16 && qAbs(c.green() - 0x98) < 16 && c.blue() < 16;
        });
        QVERIFY2(warnings > 2000, "no warning banner");
        // In a picture 800 pixels high these are rows 400 to 639. Text counts as any grey brighter
        // than 100 whose channels lie close together, which excludes the orange and the black
        // background.
        const int text = pixelsWhere(image, image.height() / 2, image.height() * 4 / 5, [](QColor c) {
            return c.red() > 100 && qAbs(c.red() - c.green()) < 16 && qAbs(c.red() - c.blue()) < 16;
        });
        QVERIFY2(text > 500, "no script text");
    }

    // One program per data folder: a later launch hands its file over and ends; on another
    // folder it runs on its own; a socket left by a program that was killed is taken over.
    void aSecondLaunchHandsItsFileToTheFirst()
    {
        using namespace vellumora;
        const QString data = m_dir.filePath(QStringLiteral("one-instance"));
        const QString otherData = m_dir.filePath(QStringLiteral("another-instance"));
        QVERIFY(QDir().mkpath(data) && QDir().mkpath(otherData));
        const QString script = m_dir.filePath(QStringLiteral("handed-over.md"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Handed over\n\nFrom the second launch.\n");
        file.close();

        // Tells whether the socket file exists. That holds for a running program, but also for one
        // that was killed, as the check after the first kill shows.
        const auto listening = [](const QString &dataDir) { return QFileInfo::exists(host::SingleInstance::socketPath(dataDir)); };
        QString firstOutput;
        QProcess first;
        // Connected before the start so that no output is missed. The handler runs when the event
        // loop does, which is what qWaitFor provides.
        connect(&first, &QProcess::readyRead, this, [&] { firstOutput += QString::fromUtf8(first.readAll()); });
        startProgram(first, data);
        QVERIFY(QTest::qWaitFor([&] { return listening(data); }, 30000));

        // Must end by itself within 15 seconds; a launch that opened its own window would run into
        // the limit.
        const Run second = runProgram({script}, data, 15000);
        QVERIFY2(second.status == 0, qPrintable(second.out + second.err));
        QVERIFY2((second.out + second.err).contains(QLatin1String("already runs with this data folder")),
                 qPrintable(second.out + second.err));
        // The file holds 39 characters: 13 in the heading, two line ends, 23 in the sentence and a
        // last line end. Seeing the number in the first program's output shows that this one read
        // the file.
        QVERIFY2(QTest::qWaitFor([&] { return firstOutput.contains(QLatin1String("Opened handed-over.md (39 characters)")); }, 15000),
                 qPrintable(firstOutput));
        QVERIFY(firstOutput.contains(QLatin1String("Another launch asked for this window, with a file to open")));

        QProcess other;
        startProgram(other, otherData);
        QVERIFY(QTest::qWaitFor([&] { return listening(otherData); }, 30000));
        // A launch that had handed over would have ended, so still running means it serves its own
        // folder.
        QCOMPARE(other.state(), QProcess::Running);
        // A kill gives the program no chance to clean up, which is the state the next steps need.
        other.kill();
        QVERIFY(other.waitForFinished(15000));

        // Killed, the first leaves its socket behind; the next launch takes it over.
        first.kill();
        QVERIFY(first.waitForFinished(15000));
        QVERIFY(listening(data));
        QProcess next;
        QString nextOutput;
        connect(&next, &QProcess::readyRead, this, [&] { nextOutput += QString::fromUtf8(next.readAll()); });
        // Uses the same folder and file as the second launch, but now nobody answers at the
        // socket.
        startProgram(next, data, {script});
        QVERIFY2(QTest::qWaitFor([&] { return nextOutput.contains(QLatin1String("Opened handed-over.md")); }, 30000),
                 qPrintable(nextOutput));
        // The file was opened by this process itself, not passed on, and it stays open.
        QCOMPARE(next.state(), QProcess::Running);
        next.kill();
        QVERIFY(next.waitForFinished(15000));
    }

    // A logout, a service manager or Ctrl+C in the terminal ends the program as closing its
    // window does: status 0, and what it was writing is written.
    void quitSignalsEndTheProgramCleanly_data()
    {
        // The same steps run for each signal.
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void quitSignalsEndTheProgramCleanly()
    {
        using namespace vellumora::ui;
        QFETCH(int, signal);
        // A folder for this row alone, so a script stored for one signal cannot satisfy the check
        // for the next.
        QTemporaryDir data;
        const QString script = data.filePath(QStringLiteral("talk.md"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Quit on a signal\n\nStill stored afterwards.\n");
        file.close();
        QProcess program;
        QString output;
        connect(&program, &QProcess::readyRead, this, [&] { output += QString::fromUtf8(program.readAll()); });
        startProgram(program, data.filePath(QStringLiteral("data")), {script});
        // The signal is sent after the file is reported open: sent earlier, it could arrive before
        // the program handles signals or has a script to store.
        QVERIFY2(QTest::qWaitFor([&] { return output.contains(QLatin1String("Opened talk.md")); }, 30000), qPrintable(output));
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(15000));
        // Without a handler, these signals would end the process at once and QProcess would report
        // a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Takes what arrived after the last readyRead; the message about the signal is among the
        // last things printed.
        output += QString::fromUtf8(program.readAll());
        QVERIFY2(output.contains(QLatin1String("Quit requested by signal")), qPrintable(output));
        const QString contentKey = QString::fromLatin1(TeleprompterStore::kContentKey);
        // Read back from disk once the program is gone, so the script must have been written
        // before it ended.
        QCOMPARE(StorageBackend(data.filePath(QStringLiteral("data")), nullptr).get(contentKey),
                 std::optional(JsonNode::string(QStringLiteral("# Quit on a signal\n\nStill stored afterwards.\n")).toJson()));
    }

    // The same folder through a symbolic link is the same folder; a program that cannot reach
    // the one running (another runtime folder) does not run on its stores but says why.
    void aDataFolderHasOneProgramWhateverThePath()
    {
        using namespace vellumora;
        const QString data = m_dir.filePath(QStringLiteral("linked-instance"));
        const QString link = m_dir.filePath(QStringLiteral("link-to-instance"));
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QFile::link(data, link));
        // The path to the socket has to come out the same for both names, or two programs could
        // each believe they were alone.
        QCOMPARE(host::SingleInstance::socketPath(link), host::SingleInstance::socketPath(data));

        QProcess first;
        startProgram(first, data);
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(host::SingleInstance::socketPath(data)); }, 30000));

        // No file is passed this time; asking for the running window is reason enough to end with
        // status 0.
        const Run throughTheLink = runProgram({}, link, 15000);
        QVERIFY2(throughTheLink.status == 0, qPrintable(throughTheLink.out + throughTheLink.err));
        QVERIFY2((throughTheLink.out + throughTheLink.err).contains(QLatin1String("already runs with this data folder")),
                 qPrintable(throughTheLink.out + throughTheLink.err));

        QTemporaryDir otherRuntime;
        // A runtime folder is expected to be accessible to its owner alone.
        QFile::setPermissions(otherRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // With another runtime folder the launch finds no socket to hand over to, yet the data
        // folder is still taken.
        const Run elsewhere = runProgram({}, link, 15000, {QStringLiteral("XDG_RUNTIME_DIR=") + otherRuntime.path()});
        QCOMPARE(elsewhere.status, 1);
        // Naming the process lets the user find the program that is in the way.
        QVERIFY2(elsewhere.err.contains(QStringLiteral("Another Vellumora (process %1) uses this data folder").arg(first.processId())),
                 qPrintable(elsewhere.err));
        // Neither launch may have disturbed the first program.
        QCOMPARE(first.state(), QProcess::Running);

        // Killed, the first leaves its lock behind; the next program takes the folder.
        first.kill();
        QVERIFY(first.waitForFinished(15000));
        QProcess next;
        QString nextOutput;
        connect(&next, &QProcess::readyRead, this, [&] { nextOutput += QString::fromUtf8(next.readAll()); });
        // Started through the link, so taking over a lock left behind works by that path too.
        startProgram(next, link);
        QVERIFY2(QTest::qWaitFor([&] { return nextOutput.contains(QLatin1String("Unified mTLS")); }, 30000), qPrintable(nextOutput));
        // The output shows that it started, and still running shows that it was neither refused
        // nor sent away to another program.
        QCOMPARE(next.state(), QProcess::Running);
        next.kill();
        QVERIFY(next.waitForFinished(15000));
    }

    // Something at the socket that takes the connection and never answers: after the wait,
    // the launch runs on its own instead of ending or hanging.
    void aLaunchThatIsNotAnsweredRunsOnItsOwn()
    {
        using namespace vellumora;
        const QString data = m_dir.filePath(QStringLiteral("silent-instance"));
        QVERIFY(QDir().mkpath(data));
        QLocalServer silent;
        // A leftover file at the path would make listen() fail.
        QLocalServer::removeServer(host::SingleInstance::socketPath(data));
        // The test itself plays the running program: it accepts connections but never reads from
        // them or replies.
        QVERIFY(silent.listen(host::SingleInstance::socketPath(data)));
        QProcess launch;
        QString output;
        connect(&launch, &QProcess::readyRead, this, [&] { output += QString::fromUtf8(launch.readAll()); });
        startProgram(launch, data);
        // Waiting here runs the test's event loop, which the silent server needs to take the
        // connection. It also proves that the launch tried the socket before going on alone.
        QVERIFY(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, 15000));
        // The limit covers the launch's own wait for an answer as well as its start.
        QVERIFY2(QTest::qWaitFor([&] { return output.contains(QLatin1String("Unified mTLS")); }, 30000), qPrintable(output));
        QCOMPARE(launch.state(), QProcess::Running);
        launch.kill();
        QVERIFY(launch.waitForFinished(15000));
    }

    // The folders in the path do not exist. The command line itself is valid, so the status is 1
    // for a failed task, not 2 for wrong usage.
    void screenshotToAnUnwritablePlaceFails()
    {
        const Run run = runProgram({QStringLiteral("--screenshot"), m_dir.filePath(QStringLiteral("missing/dir/shot.png"))},
                                   m_dir.filePath(QStringLiteral("data")));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QLatin1String("Screenshot could not be saved")), qPrintable(run.err));
    }
};

// No GUI application is needed in the test process: QProcess, QLocalServer and QImage work with
// the core one, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
