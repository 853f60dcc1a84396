#include "markdown/parsed_script.h"

#include "markdown/display_pass.h"
#include "markdown/inert_html.h"
#include "markdown/inline_extensions.h"
#include "markdown/inline_footnotes.h"
#include "markdown/linkify_extension.h"
#include "markdown/markdown_renderer.h"

#include <cmark-gfm-core-extensions.h>

#include <memory>
#include <mutex>

namespace vellumora::ui::markdown {
namespace {

// cmark-gfm keeps the set of characters that stop its inline scanner in one global table
// and every parse adds and removes its extensions' characters there, so two parses must
// not overlap.
std::mutex &parseMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct ParserDeleter
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};

cmark_syntax_extension *coreExtension(const char *name)
{
    static std::once_flag registered;
    std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);
    return cmark_find_syntax_extension(name);
}

} // namespace

bool withParsedScript(QByteArrayView utf8, QString &error, const std::function<void(cmark_node *document, cmark_llist *extensions)> &use)
{
    error.clear();
    if (utf8.size() > kMaxScriptBytes) {
        error = QStringLiteral("The script is too large to display (%1 MiB; the limit is %2 MiB).")
                    .arg(utf8.size() / (1024 * 1024))
                    .arg(kMaxScriptBytes / (1024 * 1024));
        return false;
    }

    // Everything is made afresh for each parse; declaration order makes the document go
    // first, then the parser, then the extensions both refer to.
    const SyntaxExtensionPtr inlineFootnote = createInlineFootnoteExtension(kScriptOptions);
    const SyntaxExtensionPtr mark = createMarkExtension();
    const SyntaxExtensionPtr superscript = createSuperscriptExtension();
    const SyntaxExtensionPtr subscript = createSubscriptExtension();
    const SyntaxExtensionPtr linkify = createLinkifyExtension();
    const std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(kScriptOptions));
    if (!parser) {
        error = QStringLiteral("The Markdown parser could not be created.");
        return false;
    }

    // Superscript before inline footnotes and subscript before strikethrough: each pair
    // reads one character (see inline_extensions.h).
    for (cmark_syntax_extension *extension : {mark.get(), superscript.get(), inlineFootnote.get(), subscript.get(), coreExtension("table"),
                                              coreExtension("strikethrough"), linkify.get()}) {
        if (!extension || !cmark_parser_attach_syntax_extension(parser.get(), extension)) {
            error = QStringLiteral("A Markdown extension is missing.");
            return false;
        }
    }

    std::unique_ptr<cmark_node, NodeDeleter> document;
    {
        const std::lock_guard lock(parseMutex());
        cmark_parser_feed(parser.get(), utf8.data(), static_cast<size_t>(utf8.size()));
        document.reset(cmark_parser_finish(parser.get()));
    }
    if (!document) {
        error = QStringLiteral("The Markdown parser returned no document.");
        return false;
    }

    prepareForDisplay(document.get(), std::string_view(utf8.data(), size_t(utf8.size())));
    makeRawHtmlInert(document.get());
    use(document.get(), cmark_parser_get_syntax_extensions(parser.get()));
    return true;
}

} // namespace vellumora::ui::markdown
