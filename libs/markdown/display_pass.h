#pragma once

#include <cmark-gfm.h>

#include <string_view>

namespace vellumora::ui::markdown {

// The one walk over a parsed script before it is rendered: applies the typographic
// replacements and curly quotes to text (never to code, raw HTML or the text of an
// autolink) and gives every heading its anchor id. `source` is the script the document was
// parsed from: quotes it shows escaped or as entities keep their straight form.
void prepareForDisplay(cmark_node *document, std::string_view source);

} // namespace vellumora::ui::markdown
