#pragma once

#include <QString>
#include <QStringList>

namespace vellumora::ui {

// Splits display markup into its top-level blocks (a paragraph, a list, a table...), so
// each can be laid out and drawn on its own. The two spacer blocks are dropped: the view
// draws its own spacers. Unbalanced raw HTML ends up in one block with what follows it.
QStringList splitTopLevelBlocks(const QString &html);

// Quotations and lists nested deeper than anyone reads: rich-text layout slows with every
// level (50,000 nested quotes never reached the screen), so past 32 nested quotation, list
// and item elements (16 levels of a list) the rest shows flattened, at the deepest level kept.
constexpr int kMaxNestedElements = 32;
QString flattenDeepNesting(const QString &block, int maxElements = kMaxNestedElements);

// A block longer than this is laid out and drawn as several pieces: rich-text layout of one
// block cannot be interrupted, and a block is built whole whenever any of it comes into view.
constexpr qsizetype kMaxBlockChars = 16 * 1024;

// Cuts a long block into pieces of about maxChars, each a whole block of markup: elements
// open across a cut are closed before it and opened again after it. Cuts fall, in order of
// preference, at a line break (which the cut replaces), between block elements, at a space,
// and in a word of more than twice maxChars anywhere. Every piece after the first continues
// the one before: they stand with no margin between them.
QStringList splitLongBlock(const QString &block, qsizetype maxChars = kMaxBlockChars);

// Qt's rich text knows no <mark> and no <del>: a highlighted span and <s> show them. Code
// blocks lose their inner <code>, whose background would mark each line. An image becomes
// its alternative text, a <link> goes, and deep nesting is flattened.
QString adaptForRichText(QString block);

// What a top-level block draws around its text, beyond what rich text can: a quote's left
// rule, a code block's one rounded background; a table is placed like the text.
enum class BlockDecoration { None, Quote, CodeBlock, Table };
BlockDecoration decorationOf(const QString &richText);

} // namespace vellumora::ui
