#pragma once

#include <cmark-gfm.h>

namespace vellumora::ui::markdown {

// The one walk over a parsed script before it is rendered: applies the typographic
// replacements and curly quotes to text (never to code, raw HTML or the text of an
// autolink) and gives every heading its anchor id.
void prepareForDisplay(cmark_node *document);

} // namespace vellumora::ui::markdown
