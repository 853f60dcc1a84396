#include "voice/language_model.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace vellumora::voice {
namespace {

// Absolute discount on every bigram: the mass it frees goes to the unigrams, so a reader who
// strays from the script's word order is still heard.
constexpr double kDiscount = 0.5;
// A word's count is raised by this much in the unigrams: rare words stay likely enough.
constexpr double kUnigramFloor = 0.5;
// The recogniser may end an utterance after any word; one end in this many words keeps
// that possible without breaking up the reading.
constexpr int kWordsPerUtteranceEnd = 20;

QString number(double log10Probability)
{
    return QString::number(log10Probability, 'f', 4);
}

} // namespace

LanguageModel buildLanguageModel(const QStringList &words, const Pronunciations &pronunciations)
{
    LanguageModel model;
    QStringList known;
    known.reserve(words.size());
    QMap<QString, int> unigramCounts;
    for (const QString &word : words) {
        if (!pronunciations.contains(word)) {
            if (!model.skipped.contains(word))
                model.skipped.append(word);
            continue;
        }
        known.append(word);
        ++unigramCounts[word];
    }
    if (known.isEmpty())
        return model;

    QMap<QString, QMap<QString, int>> bigramCounts;
    for (qsizetype i = 0; i + 1 < known.size(); ++i)
        ++bigramCounts[known[i]][known[i + 1]];

    const double ends = std::max(1.0, double(known.size()) / kWordsPerUtteranceEnd);
    const double total = double(known.size()) + kUnigramFloor * double(unigramCounts.size()) + ends;
    QMap<QString, double> unigram;
    for (auto it = unigramCounts.cbegin(); it != unigramCounts.cend(); ++it)
        unigram[it.key()] = (it.value() + kUnigramFloor) / total;

    QString unigrams;
    QString bigrams;
    int bigramTotal = 0;
    unigrams += number(std::log10(ends / total)) + QStringLiteral("\t</s>\n");
    // A reader may begin anywhere: after <s>, every word is as likely as on its own.
    unigrams += QStringLiteral("-99.0000\t<s>\t0.0000\n");
    for (auto it = unigram.cbegin(); it != unigram.cend(); ++it) {
        const QString &history = it.key();
        double backoff = 0;
        const auto followers = bigramCounts.constFind(history);
        if (followers != bigramCounts.cend()) {
            int historyCount = 0;
            double seenMass = 0;
            for (auto next = followers->cbegin(); next != followers->cend(); ++next) {
                historyCount += next.value();
                seenMass += unigram.value(next.key());
            }
            for (auto next = followers->cbegin(); next != followers->cend(); ++next) {
                const double probability = (next.value() - kDiscount) / historyCount;
                bigrams
                    += number(std::log10(probability)) + QLatin1Char('\t') + history + QLatin1Char(' ') + next.key() + QLatin1Char('\n');
                ++bigramTotal;
            }
            const double freed = kDiscount * double(followers->size()) / historyCount;
            backoff = std::log10(freed / std::max(1e-6, 1.0 - seenMass));
        }
        unigrams += number(std::log10(it.value())) + QLatin1Char('\t') + history + QLatin1Char('\t') + number(backoff) + QLatin1Char('\n');
        model.vocabulary.append(history);
        const QStringList ways = pronunciations.of(history);
        for (qsizetype way = 0; way < ways.size(); ++way) {
            model.dictionary += way == 0 ? history : QStringLiteral("%1(%2)").arg(history).arg(way + 1);
            model.dictionary += QLatin1Char(' ') + ways[way] + QLatin1Char('\n');
        }
    }

    // A script of one word has no bigrams, and the format allows no empty section.
    const bool withBigrams = bigramTotal > 0;
    model.arpa = QStringLiteral("\\data\\\nngram 1=%1\n").arg(unigram.size() + 2);
    if (withBigrams)
        model.arpa += QStringLiteral("ngram 2=%1\n").arg(bigramTotal);
    model.arpa += QStringLiteral("\n\\1-grams:\n") + unigrams;
    if (withBigrams)
        model.arpa += QStringLiteral("\n\\2-grams:\n") + bigrams;
    model.arpa += QStringLiteral("\n\\end\\\n");
    return model;
}

} // namespace vellumora::voice
