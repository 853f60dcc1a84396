#pragma once

#include <QJsonArray>
#include <QString>

namespace vellumora::ui {

// The script as its reader sees it, for a view that draws the text itself (the phone remote):
// no markup is left in the text. An array of blocks
//   {"kind": "h1"…"h6" | "p" | "pre" | "hr", "depth"?: the lists and quotations around it,
//    "quote"?: true inside a quotation, "marker"?: "•" or "3." on a list item's first block,
//    "runs": [{"text", "styles"?: ["strong" | "em" | "code" | "del" | "mark" | "sup" | "sub"]}]}
// A line break is "\n" in a run's text; a table row is one block, its cells parted by " · ".
// Raw HTML shows its text, styled by the few inline tags rich text knows (<b>, <i>, <mark>…).
// Empty, with `error` set, when the script cannot be read.
QJsonArray readerBlocks(const QString &script, QString *error = nullptr);

} // namespace vellumora::ui
