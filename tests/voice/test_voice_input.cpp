// Follow mode from end to end: the program follows a recording of a script, made here with a
// speech synthesiser, and reports where its band is once a second.
#include "voice/script_words.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Spoken and written text come from the same strings: an entry is read aloud into its own WAV and
// also appended to the script, so the two cannot drift apart.
const QStringList kParagraphs{
    QStringLiteral("Good evening and thank you all for coming. Tonight I want to show you three things that changed how we work on stage."),
    QStringLiteral("First the text follows your voice so you never lose your place again. Second a phone becomes a remote that fits in "
                   "any pocket."),
    QStringLiteral("Third your scripts stay safe when the power fails in the middle of a show. Each of these came from people who read "
                   "to a camera every single day."),
    QStringLiteral("They told us what went wrong and we listened to every story they had. Thank you and enjoy the rest of the evening."),
};

// One parsed report, such as "voice t=3.0 heard=7 band=5 of=98": seconds, words heard so far, the
// word index of the band, and the script's word count. The band may be negative.
struct Line
{
    double t = 0;
    int heard = 0;
    int band = 0;
    int of = 0;
};

// Starts from the inherited environment so that PATH and the like survive; the inserted keys
// replace inherited values. The offscreen platform and the software renderer let the program run
// without a display or a GPU.
QProcessEnvironment programEnvironment(const QString &dataDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLUMORA_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    return env;
}

// Blocks for up to a minute. A program that cannot be started, overruns, crashes or exits with
// anything but 0 gives false, and then out is left untouched.
bool run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

// Asks soxi for the length in seconds. A failed run gives -1 and output that is not a number gives
// 0, so the caller's check for more than one second catches both.
double durationOf(const QString &wav)
{
    QByteArray out;
    return run(QStringLiteral("soxi"), {QStringLiteral("-D"), wav}, &out) ? out.trimmed().toDouble() : -1;
}

} // namespace

class TestVoiceInput : public QObject
{
    Q_OBJECT

private slots:
    void bandFollowsTheRecording();
    void badRecordingIsTold_data();
    void badRecordingIsTold();
};

void TestVoiceInput::bandFollowsTheRecording()
{
    // A missing synthesiser fails here by name, instead of as an unexplained false from run()
    // below.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty(), "scripts/setup.sh installs espeak-ng and sox");
    QTemporaryDir directory;
    QString markdown = QStringLiteral("# Three things\n\n");
    QStringList pieces;
    // Each paragraph spoken on its own, so that when each begins and ends is known.
    QList<double> starts;
    QList<double> ends;
    // Running length in seconds. Pieces of 7.5 s and 8 s give starts of 0 and 7.5 and ends of 7.5
    // and 15.5; after the loop it is the length of the whole talk.
    double at = 0;
    for (qsizetype i = 0; i < kParagraphs.size(); ++i) {
        markdown += kParagraphs[i] + QStringLiteral("\n\n");
        const QString piece = directory.filePath(QStringLiteral("p%1.wav").arg(i));
        QVERIFY(
            run(QStringLiteral("espeak-ng"), {QStringLiteral("-s"), QStringLiteral("160"), QStringLiteral("-w"), piece, kParagraphs[i]}));
        const double length = durationOf(piece);
        // Also keeps ends[i] - starts[i] above zero, which the interpolation further down divides
        // by.
        QVERIFY(length > 1);
        starts.append(at);
        at += length;
        ends.append(at);
        pieces.append(piece);
    }
    const QString recording = directory.filePath(QStringLiteral("talk.wav"));
    // sox joins its inputs in list order, so pieces must keep the order in which starts and ends
    // were filled. The rate stands just before the output name and therefore applies to the
    // output, which is resampled to 16 kHz.
    QVERIFY(run(QStringLiteral("sox"), pieces + QStringList{QStringLiteral("-r"), QStringLiteral("16000"), recording}));
    const QString script = directory.filePath(QStringLiteral("talk.md"));
    {
        // The enclosing block closes the file, and so flushes it, before the program opens it.
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(markdown.toUtf8());
    }
    const QStringList words = vellumora::voice::scriptWords(markdown.toUtf8());
    // Where each paragraph's first word is: the heading's two words come first.
    QList<int> firsts;
    // With 23 tokens in the first paragraph, firsts begins 2, 25.
    int count = 2;
    for (const QString &paragraph : kParagraphs) {
        firsts.append(count);
        count += int(vellumora::voice::spokenTokens(paragraph).size());
    }
    // Tokens counted paragraph by paragraph must add up to the words of the whole script;
    // otherwise firsts and the reported band would be numbered differently and could not be
    // compared.
    QCOMPARE(count, int(words.size()));

    QProcess program;
    program.setProcessEnvironment(programEnvironment(directory.filePath(QStringLiteral("data"))));
    program.start(QStringLiteral(VELLUMORA_EXECUTABLE),
                  {QStringLiteral("--voice-input"), recording, QStringLiteral("--voice-exit"), script});
    // The limit grows with the recording: 30 s of speech allows 90 000 ms, a minute of it for
    // starting up and exiting.
    QVERIFY(program.waitForFinished(int(at * 1000) + 60000));
    QCOMPARE(program.exitCode(), 0);

    // Anchored at both ends, so other output on the same stream is skipped rather than misread.
    // Just the band admits a minus sign.
    static const QRegularExpression pattern(QStringLiteral("^voice t=([0-9.]+) heard=(\\d+) band=(-?\\d+) of=(\\d+)$"));
    QList<Line> lines;
    for (const QString &text : QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (match.hasMatch())
            lines.append({match.captured(1).toDouble(), match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt()});
    }
    // Each piece lasts more than a second, so this also guarantees that lines is not empty before
    // last() is called.
    QVERIFY2(lines.size() >= int(at), qPrintable(QString::number(lines.size())));
    // One a second, from the start to 2 s after the end.
    QVERIFY(lines.last().t >= at + 1.5 && lines.last().t < at + 3.5);
    // Lower than any real difference, so the first report replaces it even when the band trails
    // the voice.
    double worstAhead = -1e9;
    for (const Line &line : lines) {
        // The program must have split the script into the same number of words as the test did.
        QCOMPARE(line.of, int(words.size()));
        // The word being spoken, from where its paragraph is in the recording.
        double spoken = firsts.first();
        // Later paragraphs overwrite earlier ones, so the last one already begun decides. Within
        // it the position is taken as linear in time and capped at its end: for words 25 to 49
        // spoken from 10 s to 18 s, a report at 14 s expects 25 + 0.5 * 24 = 37.
        for (qsizetype i = 0; i < kParagraphs.size(); ++i) {
            const int last = i + 1 < firsts.size() ? firsts[i + 1] : count;
            if (line.t >= starts[i])
                spoken = firsts[i] + std::min(1.0, (line.t - starts[i]) / (ends[i] - starts[i])) * (last - firsts[i]);
        }
        // Lagging makes the difference negative and passes here; the two checks at the end cover a
        // band that falls behind.
        worstAhead = std::max(worstAhead, line.band - spoken);
    }
    // A line at this width holds about a dozen words.
    QVERIFY2(worstAhead <= 12, qPrintable(QStringLiteral("the band ran %1 words ahead").arg(worstAhead)));
    // In time: on the last paragraph by the end of the recording, and most words heard.
    const auto atEnd = std::find_if(lines.begin(), lines.end(), [&](const Line &line) { return line.t >= at; });
    QVERIFY(atEnd != lines.end());
    QVERIFY2(atEnd->band >= firsts.last(), qPrintable(QString::number(atEnd->band)));
    // Whole-number arithmetic, multiplied before dividing: 98 words require 68 heard.
    QVERIFY2(lines.last().heard >= words.size() * 7 / 10, qPrintable(QString::number(lines.last().heard)));
}

void TestVoiceInput::badRecordingIsTold_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("told");
    // Empty content stands for no file at all, since the test then skips writing it.
    QTest::newRow("missing") << QByteArray() << "voice.errorInput";
    QTest::newRow("not a recording") << QByteArray("# just text\n") << "not a WAV file";
}

void TestVoiceInput::badRecordingIsTold()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, told);
    QTemporaryDir directory;
    const QString recording = directory.filePath(QStringLiteral("talk.wav"));
    if (!content.isEmpty()) {
        QFile file(recording);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QProcess program;
    program.setProcessEnvironment(programEnvironment(directory.filePath(QStringLiteral("data"))));
    // No script is passed, so the recording is the one input under test.
    program.start(QStringLiteral(VELLUMORA_EXECUTABLE), {QStringLiteral("--voice-input"), recording, QStringLiteral("--voice-exit")});
    QVERIFY(program.waitForFinished(60000));
    // Failure has to be reported through the exit code as well as the text: 1, with both the
    // general message and the specific reason on standard error.
    QCOMPARE(program.exitCode(), 1);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("follow mode stopped")) && errors.contains(told), qPrintable(errors));
}

// No GUI application is needed in the test process, because the interface runs in the child
// process.
QTEST_GUILESS_MAIN(TestVoiceInput)
#include "test_voice_input.moc"
