// Follow mode's own paths: starting, failing (no model, no words, no microphone, the
// microphone failing later) and giving way to the hand.
#include "ui/store_fixture.h"
#include "voice/audio_input.h"
#include "voice/microphone_input.h"
#include "voice/recording_input.h"
#include "prompter/html_blocks.h"
#include "prompter/script_layout.h"
#include "voice/voice_follow.h"
#include "voice/word_places.h"

#include <QSignalSpy>

#include <memory>

namespace {

// A microphone that fails when told: at once on start, or later.
class FakeInput : public AudioInput
{
    Q_OBJECT
public:
    explicit FakeInput(QString failAtStart) : m_failAtStart(std::move(failAtStart)) {}
    void start() override
    {
        started = true;
        if (!m_failAtStart.isEmpty())
            emit failed(m_failAtStart);
    }
    void stop() override { stopped = true; }

    bool started = false;
    bool stopped = false;

private:
    QString m_failAtStart;
};

} // namespace

class TestVoiceFollow : public QObject
{
    Q_OBJECT

private slots:
    void failuresAreTold_data();
    void failuresAreTold();
    void theHandTakesOverAndTheToggleGivesBack();
    void wordsArePlacedOnTheirLines();
    void microphoneAudioBecomesRecognizerSamples_data();
    void microphoneAudioBecomesRecognizerSamples();
    void recordingsAreReadAt16kHzMono();
};

void TestVoiceFollow::failuresAreTold_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("failAtStart");
    QTest::addColumn<QString>("failLater");
    QTest::addColumn<QString>("error");
    QTest::newRow("no model for the language") << "Good evening"
                                               << "xx-YY"
                                               << ""
                                               << ""
                                               << "voice.errorNoModel";
    QTest::newRow("no words to listen for") << "```\ncode only\n```"
                                            << "en-US"
                                            << ""
                                            << ""
                                            << "voice.errorNoWords";
    QTest::newRow("no microphone") << "Good evening"
                                   << "en-US" << QString::fromLatin1(AudioInput::kNoMicrophone) << ""
                                   << "voice.errorNoMicrophone";
    QTest::newRow("microphone refused") << "Good evening"
                                        << "en-US"
                                        << "access denied"
                                        << ""
                                        << "voice.errorInput";
    QTest::newRow("microphone stops later") << "Good evening"
                                            << "en-US"
                                            << ""
                                            << "the microphone stopped"
                                            << "voice.errorInput";
}

void TestVoiceFollow::failuresAreTold()
{
    QFETCH(QString, script);
    QFETCH(QString, language);
    QFETCH(QString, failAtStart);
    QFETCH(QString, failLater);
    QFETCH(QString, error);
    Fixture fixture;
    fixture.teleprompter->setContent(script);
    QPointer<FakeInput> input;
    VoiceFollow follow(
        *fixture.teleprompter,
        [&](const VoiceFollow::Settings &) {
            auto made = std::make_unique<FakeInput>(failAtStart);
            input = made.get();
            return made;
        },
        [&] {
            return VoiceFollow::Settings{language, 0.5, {}};
        });
    QSignalSpy errors(&follow, &VoiceFollow::errorChanged);
    follow.start();
    if (!failLater.isEmpty()) {
        QTRY_COMPARE(follow.state(), VoiceFollow::State::Listening);
        QVERIFY(input && input->started);
        emit input->failed(failLater);
    }
    QTRY_COMPARE(follow.error(), error);
    QCOMPARE(follow.state(), VoiceFollow::State::Off);
    QVERIFY(!follow.active());
    QCOMPARE(errors.count(), 1);
    // The input is stopped and let go once its signal has returned.
    if (input)
        QVERIFY(input->stopped);
    QTRY_VERIFY(input.isNull());
    // Starting again clears the message until it fails again.
    follow.start();
    QCOMPARE(follow.error(), language == QLatin1String("en-US") ? QString() : error);
    follow.stop();
}

void TestVoiceFollow::theHandTakesOverAndTheToggleGivesBack()
{
    Fixture fixture;
    fixture.teleprompter->setContent(QStringLiteral("Good evening and thank you all for coming."));
    VoiceFollow follow(
        *fixture.teleprompter, [](const VoiceFollow::Settings &) { return std::make_unique<FakeInput>(QString()); },
        [] { return VoiceFollow::Settings{}; });
    follow.toggle();
    QTRY_COMPARE(follow.state(), VoiceFollow::State::Listening);
    // Playing by hand takes over at once.
    fixture.teleprompter->play();
    QCOMPARE(follow.state(), VoiceFollow::State::Manual);
    QVERIFY(follow.active());
    // The toggle gives it back: playback stops and the voice leads again.
    follow.toggle();
    QVERIFY(!fixture.teleprompter->isPlaying());
    QVERIFY(follow.state() == VoiceFollow::State::Listening || follow.state() == VoiceFollow::State::Following);
    // Following, the toggle switches it off.
    follow.toggle();
    QCOMPARE(follow.state(), VoiceFollow::State::Off);
    // A new script while off starts nothing.
    fixture.teleprompter->setContent(QStringLiteral("Another script"));
    QCOMPARE(follow.state(), VoiceFollow::State::Off);
}

void TestVoiceFollow::wordsArePlacedOnTheirLines()
{
    // Two blocks laid out narrow enough for the paragraph to take several lines.
    ScriptTextStyle style;
    style.width = 200;
    const ScriptLayout layout
        = layoutScript(splitTopLevelBlocks(QStringLiteral("<h1>Opening words</h1>\n<p>one two three four five six seven eight nine ten "
                                                          "eleven twelve</p>\n")),
                       style);
    const std::vector<WordPlaces::DisplayWord> shown = WordPlaces::displayWords(layout);
    QCOMPARE(shown.size(), size_t(14));
    QCOMPARE(shown.front().text, QStringLiteral("opening"));
    QCOMPARE(shown.back().text, QStringLiteral("twelve"));
    for (size_t i = 1; i < shown.size(); ++i)
        QVERIFY(shown[i].y >= shown[i - 1].y);
    QVERIFY2(shown.back().y > shown[2].y + style.fontSizePx, "the paragraph wraps onto more lines");
    QVERIFY(shown[2].y > shown[1].y);

    // The script's words matched in order; one the display does not show ("extra") stands
    // with the word after it.
    const QStringList script{"opening", "words", "one",   "two",  "extra", "three",  "four",  "five",
                             "six",     "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    const WordPlaces places(script, shown);
    QCOMPARE(places.yOf(0), shown[0].y);
    QCOMPARE(places.yOf(4), shown[4].y);
    QCOMPARE(places.yOf(14), shown[13].y);
    // The line nearest a height holds the words around it, the first and last of it.
    const auto [first, last] = places.lineAt(shown[2].y + 1);
    QCOMPARE(first, 2);
    QVERIFY(last >= first && places.yOf(last) == places.yOf(first));
    QVERIFY(places.yOf(last + 1) > places.yOf(first));
    // While a line is read the band moves down it, word by word, and stays on that line.
    double readingBefore = places.readingY(first) - 1;
    for (int word = first; word <= last; ++word) {
        const double y = places.readingY(word);
        QVERIFY2(y > readingBefore, qPrintable(QStringLiteral("word %1 moves the band on").arg(word)));
        QCOMPARE(places.lineAt(y), std::make_pair(first, last));
        readingBefore = y;
    }
    QVERIFY(places.readingY(last) < places.readingY(last + 1));
    // The line's first word before its middle, the last after.
    QVERIFY(last > first);
    QVERIFY(places.readingY(first) < places.yOf(first) && places.readingY(last) > places.yOf(last));
    QCOMPARE(WordPlaces().readingY(3), 0.0);
    QCOMPARE(places.lineAt(-1000).first, 0);
    QCOMPARE(places.lineAt(1e6).second, 14);
    QCOMPARE(WordPlaces().lineAt(0), std::make_pair(-1, -1));
}

void TestVoiceFollow::microphoneAudioBecomesRecognizerSamples_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("floating");
    QTest::newRow("16 kHz mono 16-bit") << 16000 << 1 << false;
    QTest::newRow("48 kHz stereo float") << 48000 << 2 << true;
    QTest::newRow("44.1 kHz mono 16-bit") << 44100 << 1 << false;
}

void TestVoiceFollow::microphoneAudioBecomesRecognizerSamples()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(bool, floating);
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(floating ? QAudioFormat::Float : QAudioFormat::Int16);
    // One second of a ramp from -0.5 to 0.5 of full scale, the same on every channel, given
    // in pieces of odd sizes as a device delivers them.
    QByteArray audio;
    for (int i = 0; i < rate; ++i) {
        const double value = -0.5 + double(i) / rate;
        for (int channel = 0; channel < channels; ++channel) {
            if (floating) {
                const auto sample = float(value);
                audio.append(reinterpret_cast<const char *>(&sample), sizeof sample);
            } else {
                const auto sample = qint16(value * 32767);
                audio.append(reinterpret_cast<const char *>(&sample), sizeof sample);
            }
        }
    }
    double carry = 0;
    QByteArray out;
    const qsizetype frameBytes = qsizetype(format.bytesPerFrame());
    for (qsizetype at = 0; at < audio.size(); at += 997 * frameBytes)
        out += MicrophoneInput::convert(audio.mid(at, 997 * frameBytes), format, carry);
    // A second at 16 kHz, with the ramp kept.
    QVERIFY2(std::abs(out.size() / 2 - AudioInput::kSampleRate) <= 1, qPrintable(QString::number(out.size() / 2)));
    const auto sampleAt = [&](qsizetype i) { return reinterpret_cast<const qint16 *>(out.constData())[i]; };
    QVERIFY(std::abs(sampleAt(0) + 16383) < 40);
    QVERIFY(std::abs(sampleAt(8000)) < 40);
    for (qsizetype i = 1; i < out.size() / 2; ++i)
        QVERIFY(sampleAt(i) >= sampleAt(i - 1));
    QVERIFY(levelOf(out) > 0.85 && levelOf(QByteArray(64, '\0')) == 0);
}

void TestVoiceFollow::recordingsAreReadAt16kHzMono()
{
    // Half a second at 8 kHz in stereo, a streamed file's unset data size, and a chunk before.
    QByteArray samples;
    for (int i = 0; i < 4000; ++i) {
        const auto left = qint16(i);
        const auto right = qint16(i + 2);
        samples.append(reinterpret_cast<const char *>(&left), 2).append(reinterpret_cast<const char *>(&right), 2);
    }
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    const auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    const QByteArray wav = QByteArray("RIFF") + le32(0xFFFFFFFF) + "WAVE" + "LIST" + le32(4) + "INFO" + "fmt " + le32(16) + le16(1)
                           + le16(2) + le32(8000) + le32(8000 * 4) + le16(4) + le16(16) + "data" + le32(0xFFFFFFFF) + samples;
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("stereo.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(wav);
    file.close();
    QString error;
    const QByteArray pcm = RecordingInput::readWav(path, &error);
    QCOMPARE(error, QString());
    QCOMPARE(pcm.size(), qsizetype(8000 * 2));
    const auto *out = reinterpret_cast<const qint16 *>(pcm.constData());
    // Channels averaged, every other sample in between the source's.
    QCOMPARE(out[200], qint16(101));
    QCOMPARE(out[201], qint16(101));

    QFile text(directory.filePath(QStringLiteral("eight-bit.wav")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // Bits per sample: 14 bytes into the format chunk's body, which starts at byte 32.
    text.write(QByteArray(wav).replace(46, 2, le16(8)));
    text.close();
    QVERIFY(RecordingInput::readWav(text.fileName(), &error).isEmpty());
    QCOMPARE(error, QStringLiteral("the recording must be 16-bit PCM"));
}

QTEST_MAIN(TestVoiceFollow)
#include "test_voice_follow.moc"
