#include "voice/aligner.h"
#include "voice/follow_controller.h"
#include "voice/language_model.h"
#include "voice/recognizer.h"
#include "voice/script_words.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace vellumora::voice;

namespace {

const QString kDictionary = QStringLiteral("/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict");

const Pronunciations &englishDictionary()
{
    static const Pronunciations dictionary = Pronunciations::load(kDictionary);
    return dictionary;
}

// Three paragraphs with a phrase ("thank you all for coming") said twice.
const char *const kScript = "Good evening and thank you all for coming to hear about the new prompter. "
                            "Tonight I want to show you three things that changed how we work on stage. "
                            "First the text follows your voice so you never lose your place again. "
                            "Second a phone becomes a remote that fits in any pocket. "
                            "Third your scripts stay safe when the power fails in the middle of a show. "
                            "Each of these came from people who read to a camera every single day. "
                            "They told us what went wrong and we listened to every story they had. "
                            "Some of them had lost whole pages during live broadcasts at night. "
                            "Others wanted to rehearse alone with nothing but a laptop and a lamp. "
                            "So we built a prompter that waits when you pause and hurries when you rush. "
                            "Once more thank you all for coming and enjoy the rest of the evening with us.";

QStringList words(const QStringList &script, int from, int to)
{
    return script.mid(from, to - from);
}

} // namespace

Q_DECLARE_METATYPE(QList<QStringList>)

class TestVoice : public QObject
{
    Q_OBJECT

private slots:
    void scriptWordsAreTheSpokenText_data();
    void scriptWordsAreTheSpokenText();
    void languageModelKnowsOnlyTheScript();
    void recognizerLoadsTheModelAndHearsSpeech();
    void recognizerFailures_data();
    void recognizerFailures();
    void alignerFollowsTheReader_data();
    void alignerFollowsTheReader();
    void alignerJumpsOnlyOnceTheReaderReadsOn_data();
    void alignerJumpsOnlyOnceTheReaderReadsOn();
    void alignerLooksPastAPhraseJustReadThatComesAgain();
    void controllerKeepsTheSpokenWordOnTheBand();
    void controllerCapsSpeedUnlessSkipConfirmed();
    void controllerHoldsAndYieldsToTheHand();
    void controllerCatchesUpFastJustAfterASkip();
};

void TestVoice::scriptWordsAreTheSpokenText_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("heading and paragraph") << "# Hello World\n\nIt's *really* here."
                                           << QStringList{"hello", "world", "it's", "really", "here"};
    QTest::newRow("list items") << "- one\n- two\n  1. three" << QStringList{"one", "two", "three"};
    QTest::newRow("table cells") << "| a b | c |\n|---|---|\n| d | e |" << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("code block and span") << "say\n\n```\nnot this\n```\n\nand `nor` this" << QStringList{"say", "and", "this"};
    QTest::newRow("html") << "<div>hidden</div>\n\nshown <b>bold</b> text" << QStringList{"shown", "bold", "text"};
    QTest::newRow("footnotes") << "Read this[^1] now.\n\n[^1]: A note." << QStringList{"read", "this", "now"};
    QTest::newRow("punctuation parts words") << "Well—yes, a follow-up “quote”."
                                             << QStringList{"well", "yes", "a", "follow", "up", "quote"};
    QTest::newRow("link text not target") << "see [the site](https://example.com) now" << QStringList{"see", "the", "site", "now"};
}

void TestVoice::scriptWordsAreTheSpokenText()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, expected);
    QCOMPARE(scriptWords(markdown.toUtf8()), expected);
}

void TestVoice::languageModelKnowsOnlyTheScript()
{
    QVERIFY2(englishDictionary().size() > 100000, "the US English model is installed by scripts/setup.sh");
    // Neither the name nor "prompter" is in the dictionary.
    const QStringList script = scriptWords("# Vellumora\n\nThe reader reads the script. The prompter reads.");
    const LanguageModel model = buildLanguageModel(script, englishDictionary());
    QCOMPARE(model.skipped, (QStringList{"vellumora", "prompter"}));
    QCOMPARE(model.vocabulary, (QStringList{"reader", "reads", "script", "the"}));
    // Four words, <s> and </s>; the bigrams close over the skipped word: "the reads".
    QVERIFY(model.arpa.startsWith(QStringLiteral("\\data\\\nngram 1=6\nngram 2=6\n")));
    QVERIFY(model.arpa.contains(QStringLiteral("\tthe reads\n")));
    QVERIFY(!model.arpa.contains(QStringLiteral("vellumora")));
    // "the" has two pronunciations in the dictionary; both are kept, the second numbered.
    QVERIFY(model.dictionary.contains(QStringLiteral("\nthe(2) ")) || model.dictionary.startsWith(QStringLiteral("the(2) ")));
    // Each history's bigrams and its backoff leave a proper distribution: P(w|the) sums to 1.
    double sum = 0;
    QHash<QString, double> unigram;
    double backoffOfThe = 0;
    for (const QString &line : model.arpa.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        const bool isUnigram = fields.size() == 3 || (fields.size() == 2 && !fields[1].contains(QLatin1Char(' ')));
        if (isUnigram && fields[1] != QLatin1String("<s>")) {
            unigram[fields[1]] = std::pow(10.0, fields[0].toDouble());
            if (fields[1] == QLatin1String("the") && fields.size() == 3)
                backoffOfThe = std::pow(10.0, fields[2].toDouble());
        } else if (!isUnigram && fields.size() == 2 && fields[1].startsWith(QLatin1String("the "))) {
            sum += std::pow(10.0, fields[0].toDouble());
            unigram.remove(fields[1].mid(4));
        }
    }
    unigram.remove(QStringLiteral("<s>"));
    double rest = 0;
    for (double p : unigram)
        rest += p;
    QVERIFY2(std::abs(sum + backoffOfThe * rest - 1.0) < 0.01, qPrintable(QString::number(sum + backoffOfThe * rest)));
}

void TestVoice::recognizerLoadsTheModelAndHearsSpeech()
{
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    QVERIFY2(!espeak.isEmpty(), "espeak-ng is installed by scripts/setup.sh");
    const QString text = QString::fromUtf8(kScript).section(QLatin1Char('.'), 0, 1);
    QTemporaryDir directory;
    const QString wav = directory.filePath(QStringLiteral("speech.wav"));
    QCOMPARE(QProcess::execute(espeak, {QStringLiteral("-w"), wav, text}), 0);
    QProcess sox;
    sox.start(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("16000"),
                                      QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                      QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-")});
    QVERIFY(sox.waitForFinished(30000));
    const QByteArray samples = sox.readAllStandardOutput();
    QVERIFY(samples.size() > 16000 * 2);

    Recognizer recognizer;
    QSignalSpy ready(&recognizer, &Recognizer::ready);
    QSignalSpy heard(&recognizer, &Recognizer::heard);
    QSignalSpy finished(&recognizer, &Recognizer::finished);
    recognizer.load(buildLanguageModel(scriptWords(QString::fromUtf8(kScript).toUtf8()), englishDictionary()));
    QVERIFY(ready.wait(30000));
    // Half a second of silence after the speech ends the utterance as a pause would.
    const QByteArray audio = samples + QByteArray(16000, '\0');
    for (qsizetype at = 0; at < audio.size(); at += 3200)
        recognizer.feed(audio.mid(at, 3200));
    recognizer.finish();
    QVERIFY(finished.wait(60000));

    QStringList finals;
    double lastEnd = 0;
    bool partialSeen = false;
    for (const QList<QVariant> &signal : heard) {
        const auto words = signal.at(0).value<QList<HeardWord>>();
        if (!signal.at(1).toBool()) {
            partialSeen = true;
            continue;
        }
        for (const HeardWord &word : words) {
            QVERIFY(word.startSeconds >= lastEnd - 0.05 && word.endSeconds > word.startSeconds);
            lastEnd = word.endSeconds;
            finals.append(word.text);
        }
    }
    QVERIFY(partialSeen);
    QVERIFY(lastEnd <= double(audio.size()) / 2 / Recognizer::kSampleRate + 0.05);
    // The recogniser hears most of what was said, in order.
    Aligner aligner(scriptWords(QString::fromUtf8(kScript).toUtf8()));
    aligner.hear(finals);
    const int spoken = int(spokenTokens(text).size());
    QVERIFY2(aligner.position() >= spoken - 3 && aligner.position() < spoken, qPrintable(finals.join(QLatin1Char(' '))));
}

void TestVoice::recognizerFailures_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("acousticModel");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no known words") << "Vellumora xqzt" << RecognizerOptions{}.acousticModel << "no words";
    QTest::newRow("no acoustic model") << "the script"
                                       << "/nonexistent/model"
                                       << "no acoustic model";
}

void TestVoice::recognizerFailures()
{
    QFETCH(QString, script);
    QFETCH(QString, acousticModel);
    QFETCH(QString, reason);
    Recognizer recognizer;
    QSignalSpy failed(&recognizer, &Recognizer::failed);
    QSignalSpy ready(&recognizer, &Recognizer::ready);
    QSignalSpy heard(&recognizer, &Recognizer::heard);
    QSignalSpy finished(&recognizer, &Recognizer::finished);
    recognizer.load(buildLanguageModel(scriptWords(script.toUtf8()), englishDictionary()), {acousticModel, 0.5});
    QVERIFY(failed.wait(10000));
    QVERIFY2(failed.at(0).at(0).toString().contains(reason), qPrintable(failed.at(0).at(0).toString()));
    // Audio after a failure is dropped, and finishing still ends.
    recognizer.feed(QByteArray(32000, '\x10'));
    recognizer.finish();
    QVERIFY(finished.wait(10000));
    QCOMPARE(ready.count(), 0);
    QCOMPARE(heard.count(), 0);
}

void TestVoice::alignerFollowsTheReader_data()
{
    const QStringList script = scriptWords(kScript);
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<int>("state");

    const auto following = int(Aligner::State::Following);
    QTest::newRow("exact") << script << words(script, 0, 30) << 29 << 0 << following;
    QStringList substituted = words(script, 0, 30);
    for (int i = 2; i < substituted.size(); i += 4)
        substituted[i] = QStringLiteral("the");
    QTest::newRow("substitutions") << script << substituted << 29 << 0 << following;
    QStringList dropped = words(script, 0, 30);
    dropped.removeAt(12);
    dropped.removeAt(20);
    QTest::newRow("missed words") << script << dropped << 29 << 0 << following;
    QTest::newRow("ad-lib stays") << script << words(script, 0, 20) + QStringList{"oh", "wow", "okay", "hmm", "yeah"} << 19 << 0
                                  << following;
    QTest::newRow("ad-lib then on") << script << words(script, 0, 20) + QStringList{"oh", "wow", "hmm", "yeah"} + words(script, 20, 28)
                                    << 27 << 0 << following;
    QTest::newRow("ad-lib too long is lost") << script << words(script, 0, 20) + QStringList(12, QStringLiteral("blah")) << 19 << 0
                                             << int(Aligner::State::Lost);
    QTest::newRow("skipped sentence") << script << words(script, 0, 28) + words(script, 42, 50) << 49 << 0 << following;
    QTest::newRow("skipped paragraphs") << script << words(script, 0, 20) + words(script, 95, 105) << 104 << 0 << following;
    // "thank you all for coming" is at 3..7 and again near the end: read the first time, it is
    // the first.
    QTest::newRow("repeated phrase") << script << words(script, 0, 9) << 8 << 0 << following;
    QTest::newRow("going back") << script << words(script, 0, 60) + words(script, 25, 35) << 34 << 0 << following;
    QTest::newRow("repeating a phrase") << script << words(script, 0, 30) + words(script, 27, 30) << 29 << 0 << following;
    // One script word from far ahead, or two, is not enough to jump.
    const int stage = int(script.indexOf(QStringLiteral("broadcasts")));
    QTest::newRow("one weak far match") << script << words(script, 0, 20) + QStringList{"broadcasts"} << 19 << 0 << following;
    QTest::newRow("two far words") << script << words(script, 0, 20) + words(script, stage, stage + 2) << 19 << 0 << following;
}

void TestVoice::alignerFollowsTheReader()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, heard);
    QFETCH(int, expected);
    QFETCH(int, tolerance);
    QFETCH(int, state);
    Aligner aligner(script);
    QCOMPARE(aligner.position(), -1);
    QCOMPARE(aligner.state(), Aligner::State::Waiting);
    // Words arrive one at a time; the place never runs ahead of what was said.
    int furthestSaid = -1;
    for (qsizetype i = 1; i <= heard.size(); ++i) {
        aligner.hear(heard.first(i));
        furthestSaid = std::max(furthestSaid, int(script.lastIndexOf(heard[i - 1])));
        QVERIFY2(aligner.position() <= std::max(furthestSaid, 0) + 2, qPrintable(QString::number(i)));
    }
    QVERIFY2(std::abs(aligner.position() - expected) <= tolerance, qPrintable(QString::number(aligner.position())));
    QCOMPARE(int(aligner.state()), state);
}

void TestVoice::alignerJumpsOnlyOnceTheReaderReadsOn_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // Past the next line, and past the next paragraphs.
    QTest::newRow("sentence left out") << 30 << 44;
    QTest::newRow("paragraphs left out") << 20 << 95;
    QTest::newRow("back to the start") << 60 << 2;
}

void TestVoice::alignerJumpsOnlyOnceTheReaderReadsOn()
{
    // The recogniser guesses at the words of an utterance again and again as it goes: the same
    // words guessed again confirm nothing, one more word read on from there does.
    QFETCH(int, from);
    QFETCH(int, to);
    const QStringList script = scriptWords(kScript);
    Aligner aligner(script);
    const QStringList before = words(script, 0, from);
    aligner.hear(before);
    QCOMPARE(aligner.position(), from - 1);
    // Four words in order from there, in one guess: enough to go there, once confirmed.
    const QStringList there = before + words(script, to, to + 4);
    for (int guess = 0; guess < 3; ++guess) {
        aligner.hear(there);
        QCOMPARE(aligner.position(), from - 1);
        QVERIFY(!aligner.jumped());
    }
    aligner.hear(there + words(script, to + 4, to + 5));
    QVERIFY(aligner.jumped());
    QCOMPARE(aligner.position(), to + 4);
    aligner.hear(there + words(script, to + 4, to + 6));
    QVERIFY(!aligner.jumped());
    QCOMPARE(aligner.position(), to + 5);
}

void TestVoice::alignerLooksPastAPhraseJustReadThatComesAgain()
{
    // The reader ends a sentence on "under the bright lights" and leaves out a paragraph. The
    // same phrase comes again later, followed by a word the recogniser also guessed: that
    // place matches more of the words heard, but most of them were read here.
    const QStringList here = spokenTokens(u"good evening everyone the studio crew stood under the bright lights");
    const QStringList skipped = spokenTokens(u"the director carried the final scene before the show began and the camera operator "
                                             u"remembered a simple plan after a short break while the music played on and on "
                                             u"until the night editor closed the heavy door of the quiet studio at last");
    const QStringList target = spokenTokens(u"a new reader painted a red notebook with great care");
    const QStringList between = spokenTokens(u"our team counted two old clocks near the main door during the long winter and "
                                             u"every presenter answered the last question in front of everyone");
    const QStringList again = spokenTokens(u"under the bright lights a young student explained the plan");
    const QStringList script = here + skipped + target + between + again;
    const int targetStart = int(here.size() + skipped.size());
    Aligner aligner(script);
    aligner.hear(here);
    QCOMPARE(aligner.position(), int(here.size()) - 1);
    // Guesses as they come, one misheard word ("the") among them.
    const QList<QStringList> guesses{{"a"},
                                     {"a", "new"},
                                     {"a", "new", "reader"},
                                     {"a", "new", "reader", "the"},
                                     {"a", "new", "reader", "painted"},
                                     {"a", "new", "reader", "painted", "a"},
                                     {"a", "new", "reader", "painted", "a", "red"}};
    for (const QStringList &guess : guesses) {
        aligner.hear(here + guess);
        QVERIFY2(aligner.position() < targetStart + 6 + 1,
                 qPrintable(QStringLiteral("after \"%1\": at %2").arg(guess.join(QLatin1Char(' '))).arg(aligner.position())));
    }
    QCOMPARE(aligner.position(), targetStart + 5);
}

void TestVoice::controllerKeepsTheSpokenWordOnTheBand()
{
    // A reader at 160 words a minute, ten words a line of 40 px: the target moves 4 px a word.
    FollowController controller(40);
    double offset = 0;
    double worst = 0;
    const double wordsPerSecond = 160.0 / 60;
    for (int tick = 0; tick <= 60 * 30; ++tick) {
        const double now = tick / 60.0;
        const int word = int(now * wordsPerSecond);
        controller.setTarget(word * 4.0, false);
        offset = controller.step(offset, now);
        QVERIFY2(offset <= word * 4.0 + 1e-9, "the band never runs ahead of the spoken word");
        if (now > 3)
            worst = std::max(worst, word * 4.0 - offset);
    }
    // Once under way, at the reader's pace: on each word before the next one is said, never
    // more than that word (4 px) behind.
    QVERIFY2(worst < 4.0 + 0.5, qPrintable(QString::number(worst)));
}

void TestVoice::controllerCapsSpeedUnlessSkipConfirmed()
{
    for (const bool skip : {false, true}) {
        FollowController controller(40);
        double offset = 0;
        double previous = 0;
        double fastest = 0;
        controller.setTarget(2000, skip);
        double reached = -1;
        for (int tick = 0; tick <= 60 * 60 && reached < 0; ++tick) {
            const double now = tick / 60.0;
            offset = controller.step(offset, now);
            fastest = std::max(fastest, (offset - previous) * 60);
            // Eased: the speed never changes by more than the limit allows in one frame.
            QVERIFY(std::abs(controller.speed()) <= FollowController::kSkipLinesPerSecond * 40 + 1e-6);
            previous = offset;
            if (offset >= 2000)
                reached = now;
        }
        if (skip) {
            QVERIFY2(reached > 0 && reached < 6, qPrintable(QString::number(reached)));
        } else {
            QVERIFY2(fastest <= 40 + 1e-6, qPrintable(QString::number(fastest)));
            QVERIFY(reached > 49);
        }
    }
}

void TestVoice::controllerHoldsAndYieldsToTheHand()
{
    FollowController controller(40);
    double offset = 0;
    controller.setTarget(100, false);
    double now = 0;
    for (; now < 10; now += 1.0 / 60)
        offset = controller.step(offset, now);
    // The reader pauses: the band waits on the last word, still.
    QCOMPARE(offset, 100.0);
    QCOMPARE(controller.speed(), 0.0);
    // Easing in: the first frames after a new word move far less than the steady speed.
    controller.setTarget(200, false);
    const double first = controller.step(offset, now += 1.0 / 60) - offset;
    QVERIFY(first > 0 && first < 40.0 / 60 / 4);
    offset += first;
    // A hand on the controls stops it at once, whatever is left to go.
    controller.takeOver();
    QCOMPARE(controller.step(150, now += 1.0 / 60), 150.0);
    controller.setTarget(400, false);
    QCOMPARE(controller.step(150, now += 1.0 / 60), 150.0);
    QVERIFY(controller.manual());
    // Resumed: it moves again, from where the hand left it, with no jump.
    controller.resume();
    controller.setTarget(400, false);
    controller.step(150, now += 1.0 / 60);
    const double after = controller.step(150, now += 1.0 / 60);
    QVERIFY(after > 150 && after < 151);
}

void TestVoice::controllerCatchesUpFastJustAfterASkip()
{
    FollowController controller(40);
    double offset = 0;
    double now = 0;
    // Time until the band is within a quarter of a line of the target, a frame at a time.
    const auto reach = [&](double target) {
        const double from = now;
        while (std::abs(target - offset) > 10 && now - from < 10) {
            now += 1.0 / 60;
            offset = controller.step(offset, now);
        }
        return now - from;
    };
    controller.setTarget(200, true);
    QVERIFY(reach(200) < 1.2);
    // Still within the skip's time, the place found moves two lines on: made up fast.
    controller.setTarget(280, false);
    QVERIFY(reach(280) < 0.8);
    // Later, two lines more go at reading pace, at most a line a second.
    for (int frame = 0; frame < 180; ++frame)
        offset = controller.step(offset, now += 1.0 / 60);
    controller.setTarget(360, false);
    QVERIFY(reach(360) > 1.5);
}

QTEST_GUILESS_MAIN(TestVoice)
#include "test_voice.moc"
