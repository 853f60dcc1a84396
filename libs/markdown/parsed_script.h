#pragma once

#include <QByteArrayView>
#include <QString>

#include <cmark-gfm.h>

#include <functional>

namespace vellumora::ui::markdown {

// The options every reading of a script is parsed and rendered with.
constexpr int kScriptOptions = CMARK_OPT_UNSAFE // the author's raw HTML passes through
                               | CMARK_OPT_HARDBREAKS // a line break in the script is one on screen
                               | CMARK_OPT_FOOTNOTES | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE // single tildes are subscript
                               | CMARK_OPT_VALIDATE_UTF8; // bad bytes become U+FFFD, not an error

// Parses a script as the display does (its extensions, typographic replacements and heading
// anchors) and hands the tree, with the extensions a renderer needs, to `use`, which must not
// keep either. False, with `error` set, when the script is too large or the parser fails.
bool withParsedScript(QByteArrayView utf8, QString &error, const std::function<void(cmark_node *document, cmark_llist *extensions)> &use);

} // namespace vellumora::ui::markdown
