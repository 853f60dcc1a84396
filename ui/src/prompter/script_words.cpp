#include "prompter/script_words.h"

#include <cmath>

namespace vellumora::ui::ScriptWords {
namespace {
// The index after what markup at `at` hides from the reader, or `at` when nothing is hidden:
// an HTML tag, or a link's target after "](". Neither runs past the end of its line.
qsizetype skipHidden(const QString &text, qsizetype at)
{
    const auto closing = [&text](qsizetype from, QChar end) -> qsizetype {
        for (qsizetype i = from; i < text.size(); ++i) {
            if (text.at(i) == end)
                return i + 1;
            if (text.at(i) == QLatin1Char('\n'))
                return -1;
        }
        return -1;
    };
    const QChar c = text.at(at);
    if (c == QLatin1Char('<') && at + 1 < text.size() && (text.at(at + 1).isLetter() || text.at(at + 1) == QLatin1Char('/'))) {
        if (const qsizetype end = closing(at + 1, QLatin1Char('>')); end > 0)
            return end;
    }
    if (c == QLatin1Char(']') && at + 1 < text.size() && text.at(at + 1) == QLatin1Char('(')) {
        if (const qsizetype end = closing(at + 2, QLatin1Char(')')); end > 0)
            return end;
    }
    return at;
}
} // namespace

int count(const QString &markdown)
{
    int words = 0;
    bool spoken = false; // the current run of non-space characters has a letter or a digit
    qsizetype i = 0;
    while (i < markdown.size()) {
        if (const qsizetype after = skipHidden(markdown, i); after != i) {
            words += spoken ? 1 : 0;
            spoken = false;
            i = after;
            continue;
        }
        const QChar c = markdown.at(i);
        if (c.isSpace()) {
            words += spoken ? 1 : 0;
            spoken = false;
        } else if (c.isLetterOrNumber()) {
            spoken = true;
        }
        ++i;
    }
    return words + (spoken ? 1 : 0);
}

int wholeSecondsUp(double seconds)
{
    // A quotient meant to be whole may come out a hair above it.
    return int(std::ceil(seconds - 1e-6));
}

int readingSeconds(int words, int wordsPerMinute)
{
    if (words <= 0 || wordsPerMinute <= 0)
        return 0;
    return wholeSecondsUp(words * 60.0 / wordsPerMinute);
}

} // namespace vellumora::ui::ScriptWords
