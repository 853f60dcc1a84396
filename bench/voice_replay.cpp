// The aligner alone on recorded word streams, in a fraction of a second per case, so that its
// constants can be tried against many readings without speaking them again in real time.
//
//   bench_voice_replay record CASE_DIR RECORDING.wav   recognises the recording (as fast as the
//                                                       decoder goes) into CASE_DIR/heard.json
//   bench_voice_replay replay CASE_DIR...              follows each stream with the aligner and
//                                                       prints the distances bench/voice/score.py
//                                                       prints for a real run
//
// A case directory is one that bench/voice_follow.sh writes (KEEP=DIR keeps them): talk.md and
// timeline.json. The recording is fed at kSpeedUp times its real pace, and each guess counts
// from when it came, on the recording's clock.
#include "voice/aligner.h"
#include "voice/language_model.h"
#include "voice/pronunciations.h"
#include "voice/recognizer.h"
#include "voice/script_words.h"
#include "voice/speech_models.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using vellumora::voice::Aligner;
using vellumora::voice::HeardWord;

// Faster than this, the decoder's delays would count for much more than they do live.
constexpr double kSpeedUp = 3.0;
// Within this many words the band shows the line being read.
constexpr int kOnTheLine = 8;
constexpr double kSampleEvery = 0.25;

struct Event
{
    double time = 0;
    bool final = false;
    QStringList words;
};

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_voice_replay: cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList scriptOf(const QString &caseDir)
{
    QFile file(caseDir + QStringLiteral("/talk.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_voice_replay: no talk.md in %s\n", qPrintable(caseDir));
        std::exit(1);
    }
    return vellumora::voice::scriptWords(file.readAll());
}

// The samples of a 16 kHz mono 16-bit WAV file.
QByteArray pcmOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_voice_replay: cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    const QByteArray wav = file.readAll();
    const qsizetype data = wav.indexOf("data", 12);
    if (!wav.startsWith("RIFF") || data < 0) {
        std::fprintf(stderr, "bench_voice_replay: %s is not a WAV file\n", qPrintable(path));
        std::exit(1);
    }
    return wav.mid(data + 8);
}

int record(const QString &caseDir, const QString &recording)
{
    const QList<vellumora::voice::SpeechModel> models = vellumora::voice::installedSpeechModels();
    const auto english = std::find_if(models.begin(), models.end(), [](const auto &m) { return m.language == QLatin1String("en-US"); });
    if (english == models.end()) {
        std::fprintf(stderr, "bench_voice_replay: no English speech model is installed\n");
        return 1;
    }
    const auto model = vellumora::voice::buildLanguageModel(scriptOf(caseDir), vellumora::voice::Pronunciations::load(english->dictionary));
    const QByteArray pcm = pcmOf(recording);

    vellumora::voice::Recognizer recognizer;
    QJsonArray events;
    QElapsedTimer clock;
    const auto now = [&] { return double(clock.nsecsElapsed()) / 1e9 * kSpeedUp; };
    QObject::connect(&recognizer, &vellumora::voice::Recognizer::heard, [&](const QList<HeardWord> &words, bool final) {
        QJsonArray texts;
        for (const HeardWord &word : words)
            texts.append(word.text);
        events.append(QJsonObject{{QStringLiteral("t"), now()}, {QStringLiteral("final"), final}, {QStringLiteral("words"), texts}});
    });
    QObject::connect(&recognizer, &vellumora::voice::Recognizer::failed, [](const QString &reason) {
        std::fprintf(stderr, "bench_voice_replay: %s\n", qPrintable(reason));
        QCoreApplication::exit(1);
    });
    // Pieces of 100 ms, as the program sends a recording to the recogniser.
    constexpr qsizetype kPiece = vellumora::voice::Recognizer::kSampleRate / 10 * 2;
    constexpr double kBytesPerSecond = vellumora::voice::Recognizer::kSampleRate * 2;
    qsizetype sent = 0;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(5);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        for (; sent < pcm.size() && double(sent) / kBytesPerSecond <= now(); sent += kPiece)
            recognizer.feed(pcm.mid(sent, kPiece));
        if (sent >= pcm.size()) {
            pace.stop();
            recognizer.finish();
        }
    });
    QObject::connect(&recognizer, &vellumora::voice::Recognizer::ready, [&] {
        clock.start();
        pace.start();
    });
    QObject::connect(&recognizer, &vellumora::voice::Recognizer::finished, [&] {
        QFile out(caseDir + QStringLiteral("/heard.json"));
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(events).toJson(QJsonDocument::Compact)) < 0) {
            std::fprintf(stderr, "bench_voice_replay: cannot write %s\n", qPrintable(out.fileName()));
            QCoreApplication::exit(1);
            return;
        }
        QCoreApplication::exit(0);
    });
    recognizer.load(model, {english->acousticModel, 0.5});
    return QCoreApplication::exec();
}

// The script word being spoken at t: within a sentence in proportion to the time; during an
// ad-lib or a pause, the last word said.
int spokenAt(double t, const QJsonArray &timeline)
{
    int word = 0;
    for (const QJsonValue &entry : timeline) {
        const QJsonArray span = entry.toArray();
        const double start = span[0].toDouble();
        const double end = span[1].toDouble();
        if (t < start)
            break;
        if (span[2].isNull())
            continue;
        const int count = span[3].toInt();
        word = span[2].toInt() + std::min(count - 1, int((t - start) / std::max(end - start, 1e-3) * count));
    }
    return word;
}

double skipStart(const QJsonArray &timeline)
{
    int previousEnd = -1;
    for (const QJsonValue &entry : timeline) {
        const QJsonArray span = entry.toArray();
        if (span[2].isNull())
            continue;
        const int first = span[2].toInt();
        if (previousEnd >= 0 && first != previousEnd)
            return span[0].toDouble();
        previousEnd = first + span[3].toInt();
    }
    return -1;
}

void replay(const QString &caseDir)
{
    const QJsonObject timing = readJson(caseDir + QStringLiteral("/timeline.json"));
    const QJsonArray timeline = timing.value(QStringLiteral("timeline")).toArray();
    const double length = timing.value(QStringLiteral("length")).toDouble();
    QFile file(caseDir + QStringLiteral("/heard.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("%-28s no heard.json: record it first\n", qPrintable(caseDir.section(QLatin1Char('/'), -1)));
        return;
    }
    QList<Event> events;
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject object = value.toObject();
        Event event{object.value(QStringLiteral("t")).toDouble(), object.value(QStringLiteral("final")).toBool(), {}};
        for (const QJsonValue &word : object.value(QStringLiteral("words")).toArray())
            event.words.append(word.toString());
        events.append(event);
    }

    Aligner aligner(scriptOf(caseDir));
    QStringList finalWords;
    qsizetype next = 0;
    QList<int> distances;
    const double skip = skipStart(timeline);
    double back = -1;
    int jumps = 0;
    for (double t = 0; t <= length; t += kSampleEvery) {
        for (; next < events.size() && events[next].time <= t; ++next) {
            const QStringList heard = finalWords + events[next].words;
            if (events[next].final)
                finalWords = heard;
            aligner.hear(heard);
            jumps += aligner.jumped() ? 1 : 0;
        }
        const int distance = std::abs(aligner.position() - spokenAt(t, timeline));
        distances.append(distance);
        if (skip >= 0 && back < 0 && t >= skip && distance <= kOnTheLine)
            back = t - skip;
    }
    std::sort(distances.begin(), distances.end());
    const auto at
        = [&](double share) { return distances[std::min<qsizetype>(distances.size() - 1, qRound(share * double(distances.size() - 1)))]; };
    const QByteArray lag = skip < 0 ? QByteArray("-") : back < 0 ? QByteArray("never") : QByteArray::number(back, 'f', 1) + " s";
    std::printf("%-28s median %d  p95 %d words  back after skip %s  jumps %d\n", qPrintable(caseDir.section(QLatin1Char('/'), -1)), at(0.5),
                at(0.95), lag.constData(), jumps);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("record"))
        return record(args[2], args[3]);
    if (args.size() >= 3 && args[1] == QLatin1String("replay")) {
        for (const QString &caseDir : args.mid(2))
            replay(caseDir);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_voice_replay record CASE_DIR RECORDING.wav | replay CASE_DIR...\n");
    return 2;
}
