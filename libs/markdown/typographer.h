#pragma once

#include <string>
#include <string_view>

namespace vellumora::ui::markdown {

// The replacements cmark's smart punctuation does not make:
//   (c) (r) (tm) in any letter case -> © ® ™,  +- -> ±,
//   ?.. ?... ?…  -> ?..  (likewise after !),  ????+ / !!!!+ -> three marks,  ,, -> ,
// Meant for the text of one run of adjacent text nodes, after cmark has already turned
// "..." into "…" and dashes and quotes into their typographic forms.
// Returns false, leaving `out` untouched, when nothing needs replacing.
bool applyTypography(std::string_view text, std::string &out);

} // namespace vellumora::ui::markdown
