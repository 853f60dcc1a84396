#include "markdown/display_pass.h"

#include "markdown/heading_anchors.h"
#include "markdown/tree_walk.h"
#include "markdown/typographer.h"

#include <string>
#include <string_view>
#include <vector>

namespace vellumora::ui::markdown {
namespace {

std::string_view literalOf(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    return literal ? std::string_view(literal) : std::string_view();
}

// A link whose text is its own address (written as <…>, or recognised by the linkify
// extension, which adds "http://" to www. addresses and "mailto:" to e-mail addresses).
// Its text must keep showing the address exactly.
bool isAutolink(cmark_node *link)
{
    cmark_node *text = cmark_node_first_child(link);
    if (!text || cmark_node_next(text) || cmark_node_get_type(text) != CMARK_NODE_TEXT)
        return false;
    const char *urlText = cmark_node_get_url(link);
    const std::string_view url = urlText ? urlText : "";
    const std::string_view label = literalOf(text);
    if (url == label)
        return true;
    for (const std::string_view prefix : {std::string_view("http://"), std::string_view("mailto:")}) {
        if (url.size() == prefix.size() + label.size() && url.starts_with(prefix) && url.ends_with(label))
            return true;
    }
    return false;
}

// An image's text becomes its alt attribute, where cmark would show the tags of raw
// inline HTML (including <mark>, <sup> and <sub> from our own spans) escaped as text.
void dropRawHtml(cmark_node *image)
{
    std::vector<cmark_node *> html;
    cmark_iter *iter = cmark_iter_new(image);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iter);
        if (event == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_HTML_INLINE)
            html.push_back(node);
    }
    cmark_iter_free(iter);
    for (cmark_node *node : html)
        cmark_node_free(node);
}

class DisplayPass
{
public:
    explicit DisplayPass(cmark_node *document) : m_document(document) {}

    void run() { walkTree(m_document, *this); }

    // A run of text nodes is handled at once; `node` is then moved to its last node.
    cmark_node *enter(cmark_node *&node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            node = processTextRun(node);
            return nullptr;
        case CMARK_NODE_CODE:
            if (m_heading)
                m_headingText += literalOf(node);
            return nullptr;
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_HTML_INLINE:
            return nullptr;
        case CMARK_NODE_HEADING:
            m_heading = node;
            m_headingText.clear();
            break;
        case CMARK_NODE_IMAGE:
            dropRawHtml(node);
            break;
        case CMARK_NODE_LINK:
            if (!m_autolink && isAutolink(node))
                m_autolink = node;
            break;
        default:
            break;
        }
        return cmark_node_first_child(node);
    }

    void leave(cmark_node *node)
    {
        if (node == m_heading) {
            anchorHeading(node, m_ids.take(m_headingText));
            m_heading = nullptr;
        } else if (node == m_autolink) {
            m_autolink = nullptr;
        }
    }

private:
    // cmark splits text at every character that might start markup ("(c" and ")" can
    // land in different nodes), so replacements look at a whole run of sibling text
    // nodes. When something changes, the run collapses into its first node.
    cmark_node *processTextRun(cmark_node *first)
    {
        cmark_node *last = first;
        while (cmark_node *next = cmark_node_next(last)) {
            if (cmark_node_get_type(next) != CMARK_NODE_TEXT)
                break;
            last = next;
        }

        std::string_view text;
        if (first == last) {
            text = literalOf(first);
        } else {
            m_runText.clear();
            for (cmark_node *node = first;; node = cmark_node_next(node)) {
                m_runText += literalOf(node);
                if (node == last)
                    break;
            }
            text = m_runText;
        }

        if (!m_autolink && applyTypography(text, m_replaced)) {
            cmark_node *const end = cmark_node_next(last);
            for (cmark_node *node = cmark_node_next(first); node != end;) {
                cmark_node *const next = cmark_node_next(node);
                cmark_node_free(node);
                node = next;
            }
            cmark_node_set_literal(first, m_replaced.c_str());
            last = first;
            text = m_replaced;
        }
        if (m_heading)
            m_headingText += text;
        return last;
    }

    cmark_node *const m_document;
    cmark_node *m_heading = nullptr;
    cmark_node *m_autolink = nullptr;
    std::string m_headingText;
    std::string m_runText;
    std::string m_replaced;
    HeadingIds m_ids;
};

} // namespace

void prepareForDisplay(cmark_node *document)
{
    DisplayPass(document).run();
}

} // namespace vellumora::ui::markdown
