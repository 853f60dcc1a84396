#pragma once

#include <cmark-gfm-extension_api.h>

#include <memory>

namespace vellumora::ui::markdown {

struct SyntaxExtensionDeleter
{
    void operator()(cmark_syntax_extension *extension) const;
};
using SyntaxExtensionPtr = std::unique_ptr<cmark_syntax_extension, SyntaxExtensionDeleter>;

// Delimiter-based span syntaxes in the manner of ~~strikethrough~~:
//   ==text== -> <mark>text</mark>   (spaces allowed inside)
//   ^text^   -> <sup>text</sup>     (no white space inside, as in E=mc^2^, but "\ " for a space)
//   ~text~   -> <sub>text</sub>     (no white space inside, as in H~2~O, but "\ " for a space)
// A delimiter without a partner stays literal text. "^[" is left to the inline footnotes
// (inline_footnotes.h).
//
// The subscript extension shares '~' with strikethrough and needs it attached too (it is
// what makes '~' stop the inline scanner): attach subscript BEFORE strikethrough so that
// it sees single tildes first and leaves "~~" runs to strikethrough.
SyntaxExtensionPtr createMarkExtension();
SyntaxExtensionPtr createSuperscriptExtension();
SyntaxExtensionPtr createSubscriptExtension();

} // namespace vellumora::ui::markdown
