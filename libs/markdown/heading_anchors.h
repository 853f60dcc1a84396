#pragma once

#include <cmark-gfm.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vellumora::ui::markdown {

// The anchor id for a heading's visible text: lower case; letters, digits and combining
// marks of any script kept readable ("Guión de ejemplo" -> "guión-de-ejemplo"), as are "-"
// and "_"; other punctuation and symbols dropped; white space between kept characters
// becomes one "-". Empty when nothing is left.
std::string slugify(std::string_view text);

// Hands out heading ids unique within one document: a repeated slug gets "-1", "-2", …,
// a heading whose text leaves no slug gets "section", and a heading with no text at all
// gets none (empty): there is nothing to link to.
class HeadingIds
{
public:
    std::string take(std::string_view headingText);

private:
    std::unordered_set<std::string> m_taken;
    std::unordered_map<std::string, int> m_nextSuffix;
};

// Makes `heading` render as <hN id="id">…</hN>, or <hN>…</hN> when `id` is empty. cmark's renderer cannot add attributes, so
// the node becomes a custom block holding a custom inline whose enter and exit texts are
// the tags. The node itself is kept (only its type changes): its inline children read
// their text from its buffer.
void anchorHeading(cmark_node *heading, std::string_view id);

} // namespace vellumora::ui::markdown
