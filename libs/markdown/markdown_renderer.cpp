#include "markdown/markdown_renderer.h"

#include "markdown/display_pass.h"
#include "markdown/inline_extensions.h"
#include "markdown/linkify_extension.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace vellumora::ui {
namespace {

using namespace markdown;

constexpr int kOptions = CMARK_OPT_UNSAFE // the author's raw HTML passes through
                         | CMARK_OPT_SMART // curly quotes, dashes, ellipsis
                         | CMARK_OPT_HARDBREAKS // a line break in the script is one on screen
                         | CMARK_OPT_FOOTNOTES | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE // single tildes are subscript
                         | CMARK_OPT_VALIDATE_UTF8; // bad bytes become U+FFFD, not an error

constexpr std::string_view kTopSpacer = "<div class=\"teleprompter-padding-top\" style=\"height: 50vh; min-height: 300px;\"></div>\n";
constexpr std::string_view kBottomSpacer = "<div class=\"teleprompter-padding-bottom\" style=\"height: 50vh; min-height: 300px;\"></div>\n";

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
struct HtmlDeleter
{
    void operator()(char *html) const { cmark_get_default_mem_allocator()->free(html); }
};

cmark_syntax_extension *coreExtension(const char *name)
{
    static std::once_flag registered;
    std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);
    return cmark_find_syntax_extension(name);
}

QByteArray fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return {};
}

} // namespace

QByteArray compileMarkdownUtf8(QByteArrayView utf8, QString *error)
{
    if (error)
        error->clear();
    if (utf8.size() > kMaxScriptBytes) {
        return fail(error, QStringLiteral("The script is too large to display (%1 MiB; the limit is %2 MiB).")
                               .arg(utf8.size() / (1024 * 1024))
                               .arg(kMaxScriptBytes / (1024 * 1024)));
    }

    // Everything is made afresh for each rendering; declaration order makes the document
    // go first, then the parser, then the extensions both refer to.
    const SyntaxExtensionPtr mark = createMarkExtension();
    const SyntaxExtensionPtr superscript = createSuperscriptExtension();
    const SyntaxExtensionPtr subscript = createSubscriptExtension();
    const SyntaxExtensionPtr linkify = createLinkifyExtension();
    const std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(kOptions));
    if (!parser)
        return fail(error, QStringLiteral("The Markdown parser could not be created."));

    // Subscript before strikethrough: both read '~' (see inline_extensions.h).
    for (cmark_syntax_extension *extension :
         {mark.get(), superscript.get(), subscript.get(), coreExtension("table"), coreExtension("strikethrough"), linkify.get()}) {
        if (!extension || !cmark_parser_attach_syntax_extension(parser.get(), extension))
            return fail(error, QStringLiteral("A Markdown extension is missing."));
    }

    std::unique_ptr<cmark_node, NodeDeleter> document;
    {
        const std::lock_guard lock(parseMutex());
        cmark_parser_feed(parser.get(), utf8.data(), static_cast<size_t>(utf8.size()));
        document.reset(cmark_parser_finish(parser.get()));
    }
    if (!document)
        return fail(error, QStringLiteral("The Markdown parser returned no document."));

    prepareForDisplay(document.get());

    const std::unique_ptr<char, HtmlDeleter> html(
        cmark_render_html(document.get(), kOptions, cmark_parser_get_syntax_extensions(parser.get())));
    if (!html)
        return fail(error, QStringLiteral("The Markdown renderer returned nothing."));

    const std::string_view body(html.get());
    QByteArray framed;
    framed.reserve(qsizetype(kTopSpacer.size() + body.size() + kBottomSpacer.size()));
    framed.append(kTopSpacer.data(), qsizetype(kTopSpacer.size()));
    framed.append(body.data(), qsizetype(body.size()));
    framed.append(kBottomSpacer.data(), qsizetype(kBottomSpacer.size()));
    return framed;
}

MarkdownOutput compileMarkdown(const QString &text)
{
    MarkdownOutput output;
    const QByteArray html = compileMarkdownUtf8(text.toUtf8(), &output.error);
    if (output.error.isEmpty())
        output.html = QString::fromUtf8(html);
    return output;
}

} // namespace vellumora::ui
