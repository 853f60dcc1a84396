/*
 * Turns dictionary text, read from a file or given directly, into a hash from each word to its
 * phone strings, matched later by exact spelling, case included.
 */
#include "voice/pronunciations.h"

#include <QFile>

namespace vellumora::voice {

Pronunciations Pronunciations::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Written only when opening fails; a success leaves the caller's string as it was.
        if (error)
            *error = file.errorString();
        return {};
    }
    return fromText(QString::fromUtf8(file.readAll()));
}

Pronunciations Pronunciations::fromText(const QString &text)
{
    Pronunciations dictionary;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // Blank lines and words without phones have no space left after trimming.
        if (space <= 0)
            continue;
        QStringView word = line.first(space);
        // "read(2)" is the second way to say "read".
        if (const qsizetype paren = word.indexOf(QLatin1Char('(')); paren > 0)
            word = word.first(paren);
        const QString phones = line.sliced(space + 1).trimmed().toString();
        // Line order is kept, and buildLanguageModel numbers the ways by it: "read", then
        // "read(2)".
        if (!phones.isEmpty())
            dictionary.m_entries[word.toString()].append(phones);
    }
    return dictionary;
}

} // namespace vellumora::voice
