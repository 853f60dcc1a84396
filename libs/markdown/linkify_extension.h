#pragma once

#include "markdown/inline_extensions.h"

namespace vellumora::ui::markdown {

// Text that looks like a web address becomes a link to it, in the manner of GitHub's
// Markdown:
//   http://, https:// and ftp:// addresses (any letter case) -> linked as written
//   www.example.com                                           -> href "http://www.example.com"
//   //example.com/x (at least two host labels, or localhost)  -> linked as written
//   me@example.com                                            -> href "mailto:me@example.com"
//   mailto:me@example.com, xmpp:me@example.com/home           -> linked as written
// An address ends at white space or '<'; trailing ?!.,:*_~'" and ';' are left out, and
// so are ')' without a partner inside the address and a trailing entity such as "&amp;".
// A host with '_' in one of its last two labels is no address.
//
// Nothing is linked inside a link, an image's text, a code span or a "<…>" autolink, nor
// after a raw <a …> tag until its </a> or the end of the paragraph: a link inside a link
// is markup no viewer agrees on.
//
// Every link this makes has exactly one text child holding the address as shown, so the
// display pass can tell it from a link the author wrote.
SyntaxExtensionPtr createLinkifyExtension();

} // namespace vellumora::ui::markdown
