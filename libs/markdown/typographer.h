#pragma once

#include <QString>

#include <vector>

namespace vellumora::ui::markdown {

// The typographic replacements in one run of adjacent text:
//   (c) (r) (tm) in any letter case -> © ® ™,  +- -> ±,  .. and longer -> …,
//   ?.. ?... -> ?..  (likewise after !),  ????+ / !!!!+ -> three marks,  ,, -> ,
//   --- -> — and -- -> – where the dashes stand alone: "a--b", "a -- b" and "---" between
//   other characters; "a-- b" and runs of four or more are left as typed.
// Returns false, leaving `text` untouched, when nothing needs replacing.
bool applyReplacements(QString &text);

// Stand-ins, in a Text piece, for quotes the author escaped ("\"") or wrote as an entity:
// they keep their straight form. applySmartQuotes turns them back into ' and ".
constexpr char16_t kKeptApostrophe = u'\ue000';
constexpr char16_t kKeptQuote = u'\ue001';

// One piece of a block's inline content, as curly quotes see it.
struct QuotePiece
{
    enum Kind {
        Text, // text that may take curly quotes
        Content, // text that keeps its quotes (code, raw HTML, an address) but neighbours them
        Break, // a line break: what is before it does not touch what is after it
    };
    Kind kind;
    int level; // nesting below the block: quotes pair only at one level
    QString text;
    bool changed = false;
    bool keepsQuotes = false; // holds kKeptApostrophe or kKeptQuote
};

// Turns straight quotes into curly ones across the pieces of one block: a quote that
// opens and finds its partner at the same level becomes “…” or ‘…’, an apostrophe inside
// or at the end of a word becomes ’, and a quote left without a partner stays as typed
// ('90s, 'tis).
void applySmartQuotes(std::vector<QuotePiece> &pieces);

} // namespace vellumora::ui::markdown
