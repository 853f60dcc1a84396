#pragma once

#include <QString>
#include <QStringList>

namespace vellumora::ui {

// Splits display markup into its top-level blocks (a paragraph, a list, a table...), so
// each can be laid out and drawn on its own. The two spacer blocks are dropped: the view
// draws its own spacers. Unbalanced raw HTML ends up in one block with what follows it.
QStringList splitTopLevelBlocks(const QString &html);

// Qt's rich text knows no <mark>: show it as a highlighted span.
QString adaptForRichText(QString block);

} // namespace vellumora::ui
