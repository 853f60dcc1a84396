#pragma once

#include "voice/pronunciations.h"

#include <QString>
#include <QStringList>

namespace vellumora::voice {

// What the recogniser listens for while a script is read: a bigram model of the script's own
// words and the pronunciations of just those words. Listening for the script's words only is
// what makes recognition accurate enough to follow the reader.
struct LanguageModel
{
    QString arpa; // the n-gram model, ARPA text format
    QString dictionary; // the pronouncing dictionary of its words
    QStringList vocabulary; // the words the model knows, sorted
    // Script words with no pronunciation in the dictionary. They are left out of the model
    // (the recogniser never hears them); the aligner bridges them as it bridges any miss.
    QStringList skipped;

    bool isEmpty() const { return vocabulary.isEmpty(); }
};

// Builds the model from the words of a script (scriptWords()), in reading order.
LanguageModel buildLanguageModel(const QStringList &words, const Pronunciations &pronunciations);

} // namespace vellumora::voice
