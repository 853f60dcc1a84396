#pragma once

#include "markdown/inline_extensions.h"

namespace vellumora::ui::markdown {

// Footnotes written where they are cited: "a claim^[The source, *with* markup.]". Each
// becomes a footnote like a "[^label]" one, numbered in the order of first citation
// together with those, its text rendered as a paragraph's inline content and listed with
// the others. The brackets inside must balance ("\[" and "\]" do not count); otherwise,
// and for an inline footnote inside another one, the text stays as written.
//
// `options` are the parser options of the script: the note's text is read with the same
// ones and with every other extension of the script's parser. Attach it after the
// superscript extension, which leaves "^[" to it.
SyntaxExtensionPtr createInlineFootnoteExtension(int options);

// Whether a footnote definition holds an inline footnote's text, which was parsed on its
// own: its nodes' source positions do not point into the script.
bool isInlineFootnote(cmark_node *definition);

} // namespace vellumora::ui::markdown
