/*
 * Rewrites typed text in place in two separate passes: one replaces symbol, dot, comma and dash
 * sequences in a single string, the other curls quotes across the pieces of a block. The first is
 * a chain of steps whose order matters, as later ones work on what earlier ones produced. The
 * second walks the pieces once, judges each quote by the characters on its two sides, and keeps a
 * stack of quotes still waiting for a partner. It swaps one character for one character, so
 * positions noted on the stack stay valid.
 */
#include "markdown/typographer.h"

#include <QChar>

namespace vellumora::ui::markdown {
namespace {

constexpr char16_t kEllipsis = u'\u2026';
constexpr char16_t kEmDash = u'\u2014';
constexpr char16_t kEnDash = u'\u2013';
constexpr char16_t kApostrophe = u'\u2019';

// A kept quote is a quote to its neighbours.
char16_t asTyped(char16_t c)
{
    return c == kKeptApostrophe ? u'\'' : c == kKeptQuote ? u'"' : c;
}

bool isSpace(char16_t c)
{
    switch (c) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u' ':
    case u'\u00a0':
    case u'\u1680':
    case u'\u2028':
    case u'\u2029':
    case u'\u202f':
    case u'\u205f':
    case u'\u3000':
    case u'\ufeff':
        return true;
    default:
        return c >= u'\u2000' && c <= u'\u200a';
    }
}

// In ASCII this takes in $, + and < as well. Above it, half of a surrogate pair is neither
// punctuation nor symbol, so an emoji outside the basic plane acts like a letter.
bool isPunctuation(char16_t c)
{
    if (c < 0x80)
        return c > u' ' && c < 0x7f && !QChar::isLetterOrNumber(c);
    return QChar::isPunct(c) || QChar::isSymbol(c);
}

// Replaces every run of `c` whose length passes `fits` with what `replacement` makes of it.
template<typename Fits, typename Replacement>
bool replaceRuns(QString &text, char16_t c, Fits fits, Replacement replacement)
{
    bool changed = false;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) != c) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text.at(end) == c)
            ++end;
        if (fits(i, end)) {
            const QString with = replacement(i, end);
            text.replace(i, end - i, with);
            i += with.size();
            changed = true;
        } else {
            // A refused run is skipped whole. Stepping on by one would find three dashes at the
            // end of "----" and turn them into —.
            i = end;
        }
    }
    return changed;
}

bool replaceSymbols(QString &text)
{
    bool changed = false;
    for (qsizetype i = text.indexOf(u'('); i >= 0 && i + 2 < text.size(); i = text.indexOf(u'(', i + 1)) {
        const char16_t first = text.at(i + 1).toLower().unicode();
        if (text.at(i + 2) == u')' && (first == u'c' || first == u'r')) {
            text.replace(i, 3, QChar(first == u'c' ? u'\u00a9' : u'\u00ae'));
            changed = true;
        } else if (i + 3 < text.size() && first == u't' && text.at(i + 2).toLower() == u'm' && text.at(i + 3) == u')') {
            text.replace(i, 4, QChar(u'\u2122'));
            changed = true;
        }
    }
    return changed;
}

bool replacePlusMinus(QString &text)
{
    if (!text.contains(QStringLiteral("+-")))
        return false;
    text.replace(QStringLiteral("+-"), QString(QChar(u'\u00b1')));
    return true;
}

// "?…" and "!…" (from "?...") become "?.." and "!..".
bool shortenEllipsisAfterMarks(QString &text)
{
    bool changed = false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text.at(i) == kEllipsis && (text.at(i - 1) == u'?' || text.at(i - 1) == u'!')) {
            text.replace(i, 1, QStringLiteral(".."));
            changed = true;
        }
    }
    return changed;
}

// Four or more of ? and ! in any mix become three of the last one.
bool collapseMarks(QString &text)
{
    bool changed = false;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        while (end < text.size() && (text.at(end) == u'?' || text.at(end) == u'!'))
            ++end;
        if (end - i >= 4) {
            // The last mark wins: "?!?!" gives "!!!", while "?!?" is too short and stays.
            text.replace(i, end - i, QString(3, text.at(end - 1)));
            i += 3;
            changed = true;
        } else {
            i = end == i ? i + 1 : end;
        }
    }
    return changed;
}

} // namespace

bool applyReplacements(QString &text)
{
    bool changed = replaceSymbols(text);
    // Uses |= because || would skip the remaining steps once one of them had changed something.
    changed |= replacePlusMinus(text);
    changed |= replaceRuns(
        text, u'.', [](qsizetype from, qsizetype to) { return to - from >= 2; },
        [](qsizetype, qsizetype) { return QString(QChar(kEllipsis)); });
    // Needs the dots joined already: "Wait?....." is "Wait?…" by now and becomes "Wait?..",
    // however many dots were typed.
    changed |= shortenEllipsisAfterMarks(text);
    changed |= collapseMarks(text);
    changed |= replaceRuns(
        text, u',', [](qsizetype from, qsizetype to) { return to - from >= 2; }, [](qsizetype, qsizetype) { return QStringLiteral(","); });
    changed |= replaceRuns(
        text, u'-', [](qsizetype from, qsizetype to) { return to - from == 3; },
        [](qsizetype, qsizetype) { return QString(QChar(kEmDash)); });
    // Two dashes stand alone when white space (or the run's end) is on both sides of them,
    // or something else than white space is on both sides.
    const auto standsAlone = [&text](qsizetype from, qsizetype to) {
        if (to - from != 2)
            return false;
        // An edge of the text suits either half of the test, so "--a" and "-- a" both pass. In
        // "a-- b" from is 1 and to is 3: no space before but one after, so neither half holds and
        // the dashes stay.
        const bool atStart = from == 0;
        const bool atEnd = to == text.size();
        const bool spaceBefore = !atStart && isSpace(text.at(from - 1).unicode());
        const bool spaceAfter = !atEnd && isSpace(text.at(to).unicode());
        return ((atStart || spaceBefore) && (atEnd || spaceAfter)) || ((atStart || !spaceBefore) && (atEnd || !spaceAfter));
    };
    changed |= replaceRuns(text, u'-', standsAlone, [](qsizetype, qsizetype) { return QString(QChar(kEnDash)); });
    return changed;
}

void applySmartQuotes(std::vector<QuotePiece> &pieces)
{
    struct Opener
    {
        size_t piece;
        qsizetype at;
        bool single;
        int level;
    };
    // Levels never fall from bottom to top, because deeper openers are dropped before a new one is
    // pushed. The search for a partner relies on this.
    std::vector<Opener> stack;

    // The character next to a piece's start or end, looking through pieces without text
    // but not across a line break; white space when there is none.
    const auto before = [&pieces](size_t piece) -> char16_t {
        for (size_t k = piece; k-- > 0;) {
            if (pieces[k].kind == QuotePiece::Break)
                break;
            if (!pieces[k].text.isEmpty())
                return asTyped(pieces[k].text.back().unicode());
        }
        return u' ';
    };
    const auto after = [&pieces](size_t piece) -> char16_t {
        for (size_t k = piece + 1; k < pieces.size(); ++k) {
            if (pieces[k].kind == QuotePiece::Break)
                break;
            if (!pieces[k].text.isEmpty())
                return asTyped(pieces[k].text.front().unicode());
        }
        return u' ';
    };

    for (size_t i = 0; i < pieces.size(); ++i) {
        const int level = pieces[i].level;
        // Leaving a nested level discards its unpaired openers, so a quote opened in one emphasis
        // cannot close in the next. It comes before the kind test because a Content or Break piece
        // can also be the one that ends the level.
        while (!stack.empty() && stack.back().level > level)
            stack.pop_back();
        if (pieces[i].kind != QuotePiece::Text)
            continue;

        for (qsizetype at = 0; at < pieces[i].text.size(); ++at) {
            const QString &text = pieces[i].text;
            const char16_t quote = text.at(at).unicode();
            if (quote != u'\'' && quote != u'"')
                continue;
            const bool single = quote == u'\'';
            // Earlier quotes may be curly by now, but those are punctuation just like the straight
            // ones, so the result is the same.
            const char16_t last = at > 0 ? asTyped(text.at(at - 1).unicode()) : before(i);
            const char16_t next = at + 1 < text.size() ? asTyped(text.at(at + 1).unicode()) : after(i);
            const bool lastPunctuation = isPunctuation(last);
            const bool nextPunctuation = isPunctuation(next);
            const bool lastSpace = isSpace(last);
            const bool nextSpace = isSpace(next);

            // In say "hi", the first quote has a space before it and h after it, so it can only
            // open. The second has i before it and a comma after it, so it can only close.
            bool canOpen = !nextSpace && !(nextPunctuation && !lastSpace && !lastPunctuation);
            bool canClose = !lastSpace && !(lastPunctuation && !nextSpace && !nextPunctuation);
            if (quote == u'"' && next == u'"' && last >= u'0' && last <= u'9')
                canOpen = canClose = false; // 1"" : the first is an inch mark
            if (canOpen && canClose) {
                // Inside a word ("foo"bar"baz") neither; between punctuation, by its sides.
                canOpen = lastPunctuation;
                canClose = nextPunctuation;
            }
            if (!canOpen && !canClose) {
                // The usual case is don't, with a letter on both sides. A double quote in such a
                // place stays straight.
                if (single) {
                    pieces[i].text[at] = QChar(kApostrophe);
                    pieces[i].changed = true;
                }
                continue;
            }

            if (canClose) {
                bool paired = false;
                for (size_t k = stack.size(); k-- > 0;) {
                    if (stack[k].level < level)
                        break;
                    if (stack[k].single == single && stack[k].level == level) {
                        const Opener &opener = stack[k];
                        pieces[i].text[at] = QChar(single ? u'\u2019' : u'\u201d');
                        pieces[opener.piece].text[opener.at] = QChar(single ? u'\u2018' : u'\u201c');
                        pieces[i].changed = pieces[opener.piece].changed = true;
                        // Also drops the openers above the partner, which then stay straight: in
                        // "a 'b" the closing double quote discards the ', so no later quote can
                        // pair across it. The opener reference is invalid from here on.
                        stack.resize(k);
                        paired = true;
                        break;
                    }
                }
                if (paired)
                    continue;
            }
            // No partner was found. A quote that may open waits for a later one; a single quote
            // that could only close is an apostrophe, as in dogs' with nothing open before it.
            if (canOpen) {
                stack.push_back({i, at, single, level});
            } else if (single) {
                pieces[i].text[at] = QChar(kApostrophe);
                pieces[i].changed = true;
            }
        }
    }

    // Comes last: restored any sooner, the kept quotes would be taken for ordinary ones by the
    // loop above.
    for (QuotePiece &piece : pieces) {
        if (!piece.keepsQuotes)
            continue;
        for (QChar &c : piece.text) {
            if (c == kKeptApostrophe || c == kKeptQuote) {
                c = asTyped(c.unicode());
                piece.changed = true;
            }
        }
    }
}

} // namespace vellumora::ui::markdown
