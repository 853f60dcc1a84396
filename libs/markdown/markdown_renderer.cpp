/*
 * Renders a script to HTML inside the parse callback, then frames the markup in UTF-8 between the
 * two spacers. The QString form goes through the UTF-8 one and converts its result, so both fail
 * alike.
 */
#include "markdown/markdown_renderer.h"

#include "markdown/parsed_script.h"

#include <memory>
#include <string_view>

namespace vellumora::ui {
namespace {

constexpr std::string_view kTopSpacer = "<div class=\"teleprompter-padding-top\" style=\"height: 50vh; min-height: 300px;\"></div>\n";
constexpr std::string_view kBottomSpacer = "<div class=\"teleprompter-padding-bottom\" style=\"height: 50vh; min-height: 300px;\"></div>\n";

struct HtmlDeleter
{
    // cmark allocates the markup with its own allocator, so it goes back there and not through
    // delete.
    void operator()(char *html) const { cmark_get_default_mem_allocator()->free(html); }
};

} // namespace

QByteArray compileMarkdownUtf8(QByteArrayView utf8, QString *error)
{
    QString failure;
    std::unique_ptr<char, HtmlDeleter> html;
    const bool parsed = markdown::withParsedScript(utf8, failure, [&html](cmark_node *document, cmark_llist *extensions) {
        // The tree is gone once withParsedScript returns, so rendering happens in here; the markup
        // is a buffer of its own and outlives the tree.
        html.reset(cmark_render_html(document, markdown::kScriptOptions, extensions));
    });
    if (parsed && !html)
        failure = QStringLiteral("The Markdown renderer returned nothing.");
    if (error)
        *error = failure;
    // Past this point html is not null, which the string_view below needs.
    if (!failure.isEmpty())
        return {};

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
