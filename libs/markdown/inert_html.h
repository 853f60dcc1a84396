#pragma once

#include <cmark-gfm.h>

namespace vellumora::ui::markdown {

// Makes the author's raw HTML in a parsed script inert before it becomes display markup,
// which is printed by --render-markdown and may be shown by other viewers than ours:
// - elements that run or load something (script, style, iframe, object, …) go with all they
//   hold, across lines and nodes, when their end tag follows; otherwise only the start tag;
// - every event-handler attribute (on…) goes, and so does an address attribute that names
//   a javascript:, vbscript: or data: address (entities and white space seen through);
// - no link stands inside another: a raw <a> inside a link loses its tags, a Markdown link
//   inside a raw <a> keeps only its text.
// Markup with nothing of the kind is left byte for byte.
void makeRawHtmlInert(cmark_node *document);

} // namespace vellumora::ui::markdown
