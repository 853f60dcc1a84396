// Follow mode from the toolbar with a microphone: the program in a real X window, a sound
// server of the test's own whose microphone speaks a script made with a speech synthesiser.
#include "core/ordered_json.h"
#include "e2e/virtual_microphone.h"
#include "e2e/x11_driver.h"
#include "prompter/teleprompter_store.h"
#include "storage/storage_backend.h"
#include "voice/script_words.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;
using e2e::run;
using e2e::viewState;
using e2e::viewText;

namespace {

// One text serves three uses: launch() writes it as the script, speech() has it spoken, and the
// test counts its words to know which place to expect. An edit here changes all three together.
const QStringList kParagraphs{
    QStringLiteral("Good evening and thank you all for coming. Tonight I want to show you three things that changed how we work on stage."),
    QStringLiteral("First the text follows your voice so you never lose your place again. Second a phone becomes a remote that fits in "
                   "any pocket."),
    QStringLiteral("Third your scripts stay safe when the power fails in the middle of a show. Thank you and enjoy the rest of the "
                   "evening."),
};

// The script word the toolbar says the reader is at ("word 34 of 70"), counted from 1; 0 when
// it says none.
int placeShown()
{
    // Anchored at both ends, so any other wording, or the null string viewText gives when there is
    // no such text, counts as no place and yields 0.
    static const QRegularExpression pattern(QStringLiteral("^word (\\d+) of (\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(viewText(QStringLiteral("voiceToggle"), QStringLiteral("placeText")));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

double shownAt()
{
    // The -1 stands for no answer, apart from 0, the top of the script.
    return viewState(QStringLiteral("teleprompterContainer")).value(QStringLiteral("contentY")).toDouble(-1);
}

bool laidOut()
{
    // An empty answer has no blocks, and a missing layoutPending counts as still pending, so
    // silence from the program is not taken for a finished layout.
    const QJsonObject script = viewState(QStringLiteral("scriptView"));
    return script.value(QStringLiteral("blockCount")).toInt() > 0 && !script.value(QStringLiteral("layoutPending")).toBool(true);
}

} // namespace

// Each test launches a program over a data folder of its own, and cleanup() ends it before the
// next. The speech goes from the synthesiser through a raw file into the virtual microphone, the
// program hears it through the sound server named in its environment, and the test reads the
// result from the toolbar's text.
class TestVoiceEndToEnd : public QObject
{
    Q_OBJECT
    QTemporaryDir m_work;
    QProcess m_program;
    QString m_windowId;

    void launch(const QString &dataDir, const QProcessEnvironment &sound)
    {
        // The folder may be a path inside m_work that does not exist yet; one that is already
        // there passes too.
        QVERIFY(QDir().mkpath(dataDir));
        StorageBackend seed(dataDir, nullptr);
        // The heading is part of the script but is not spoken. Its two words are the 2 in the
        // test's word counts, so a heading of another length needs that number changed.
        QString markdown = QStringLiteral("# Three things\n\n");
        for (const QString &paragraph : kParagraphs)
            markdown += paragraph + QStringLiteral("\n\n");
        seed.set(QString::fromLatin1(TeleprompterStore::kContentKey), JsonNode::string(markdown).toJson());
        // The sound settings are laid over the system's environment, so PULSE_SERVER from `sound`
        // replaces the session's own.
        m_windowId = e2e::startProgram(m_program, QStringLiteral(VELLUMORA_EXECUTABLE), dataDir, sound);
        QVERIFY2(!m_windowId.isEmpty(), "the main window never appeared");
        QTRY_VERIFY_WITH_TIMEOUT(laidOut(), 30000);
    }

    void stop()
    {
        m_program.kill();
        m_program.waitForFinished();
    }

    void clickToggle()
    {
        // The place is read afresh for each click, since the button may move or change width with
        // its text.
        const QJsonObject toggle = viewState(QStringLiteral("voiceToggle"));
        QVERIFY2(toggle.value(QStringLiteral("visible")).toBool(), "the toolbar shows follow mode's button");
        // The middle of the button, relative to the window as xdotool's --window expects: an x of
        // 600 and a width of 41 give 620.5, cut to 620.
        const int x = int(toggle.value(QStringLiteral("windowX")).toDouble() + toggle.value(QStringLiteral("width")).toDouble() / 2);
        const int y = int(toggle.value(QStringLiteral("windowY")).toDouble() + toggle.value(QStringLiteral("height")).toDouble() / 2);
        run("xdotool", {"mousemove", "--window", m_windowId, QString::number(x), QString::number(y), "click", "1"});
    }

    // The speech, as the microphone gives it: 16 kHz mono 16-bit samples.
    QByteArray speech()
    {
        const QString wav = m_work.filePath(QStringLiteral("talk.wav"));
        const QString raw = m_work.filePath(QStringLiteral("talk.raw"));
        QProcess espeak;
        // The synthesiser picks the sample rate of its WAV file, so sox converts it afterwards.
        // Any failure gives an empty array, which the caller's size check turns into a failed
        // test.
        espeak.start(QStringLiteral("espeak-ng"),
                     {QStringLiteral("-s"), QStringLiteral("160"), QStringLiteral("-w"), wav, kParagraphs.join(QLatin1Char(' '))});
        if (!espeak.waitForFinished(60000) || espeak.exitCode() != 0)
            return {};
        QProcess sox;
        // Raw output has no header; the microphone would play one as if it were sound.
        sox.start(QStringLiteral("sox"), {wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                                          QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                                          QStringLiteral("signed-integer"), QStringLiteral("-t"), QStringLiteral("raw"), raw});
        if (!sox.waitForFinished(60000) || sox.exitCode() != 0)
            return {};
        QFile file(raw);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // Looked for before any test, so a missing tool is named instead of showing up as a
        // timeout.
        for (const char *tool : {"pulseaudio", "pactl", "espeak-ng", "sox", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is needed (scripts/setup.sh installs it)").arg(QString::fromLatin1(tool))));
        }
    }

    void followsTheMicrophoneFromTheToolbar()
    {
        e2e::VirtualMicrophone microphone;
        QString error;
        QVERIFY2(microphone.start(&error), qPrintable(error));
        const QByteArray samples = speech();
        // 16000 samples of 2 bytes over 5 seconds make 160000 bytes: anything shorter, the empty
        // array included, is not the script.
        QVERIFY2(samples.size() > e2e::VirtualMicrophone::kSampleRate * 2 * 5, "the synthesiser spoke the script");

        // The microphone has to be up by now, because the environment points at its socket.
        launch(m_work.filePath(QStringLiteral("data")), microphone.environment());
        QCOMPARE(viewText(QStringLiteral("voiceToggle")), QStringLiteral("Follow my voice"));
        const double before = shownAt();
        clickToggle();
        // Nothing is said until the program reports that it listens, or the first words could go
        // unheard.
        QTRY_COMPARE_WITH_TIMEOUT(viewText(QStringLiteral("voiceToggle")), QStringLiteral("Stop following (Listening: start reading)"),
                                  30000);

        // The spy is in place before the speech starts, and its wait runs the event loop that the
        // microphone's timer depends on.
        QSignalSpy played(&microphone, &e2e::VirtualMicrophone::played);
        microphone.say(samples);
        // 32 bytes are one millisecond of sound, so 640000 bytes allow 20 seconds of speech and 30
        // more to spare.
        QVERIFY(played.wait(int(samples.size() / 32) + 30000));
        // The last paragraph's first word, counted from 1 as the toolbar counts: the heading's
        // two words come first.
        const qsizetype firstTwo
            = vellumora::voice::spokenTokens(kParagraphs[0]).size() + vellumora::voice::spokenTokens(kParagraphs[1]).size();
        // Were the first two paragraphs 40 words together, the third would begin at word 2 + 40 +
        // 1 = 43.
        const int lastParagraph = 2 + int(firstTwo) + 1;
        const qsizetype words = 2 + firstTwo + vellumora::voice::spokenTokens(kParagraphs[2]).size();
        QTRY_VERIFY2_WITH_TIMEOUT(placeShown() >= lastParagraph, qPrintable(viewText(QStringLiteral("voiceToggle"))), 10000);
        // Only the start and the end of the text are fixed. The word number between them may be
        // any place from the last paragraph's first word on.
        QVERIFY(viewText(QStringLiteral("voiceToggle")).startsWith(QStringLiteral("Stop following (Following your voice, word ")));
        QVERIFY(viewText(QStringLiteral("voiceToggle")).endsWith(QStringLiteral(" of %1)").arg(words)));
        // The text moved with the reader.
        QTRY_VERIFY_WITH_TIMEOUT(shownAt() > before + 100, 5000);
        e2e::keepShot(m_windowId, QStringLiteral("voice-following"));

        // The same button ends follow mode, and its label returns to what it was before the first
        // click.
        clickToggle();
        QTRY_COMPARE(viewText(QStringLiteral("voiceToggle")), QStringLiteral("Follow my voice"));
    }

    void noMicrophoneIsTold()
    {
        // A sound server that has no microphone at all.
        QTemporaryDir data;
        QProcessEnvironment nowhere;
        // Nothing listens at this path, so the program finds no microphone even on a machine that
        // has a working sound server.
        nowhere.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_work.filePath(QStringLiteral("no-server")));
        launch(data.path(), nowhere);
        clickToggle();
        QTRY_COMPARE_WITH_TIMEOUT(viewText(QStringLiteral("notificationMessage")),
                                  QStringLiteral("No microphone was found. Connect one and try again."), 30000);
        // Follow mode must not stay switched on after the failure.
        QCOMPARE(viewText(QStringLiteral("voiceToggle")), QStringLiteral("Follow my voice"));
    }

    // Runs after each test, a failed one too, so the next launch finds m_program free. By then the
    // test's own microphone has already been destroyed.
    void cleanup() { stop(); }
};

// The test shows no windows itself: a core application's event loop is enough for its timers,
// processes and sockets.
QTEST_GUILESS_MAIN(TestVoiceEndToEnd)
#include "test_voice_e2e.moc"
