#include "markdown/display_pass.h"

#include "markdown/heading_anchors.h"
#include "markdown/inline_footnotes.h"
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

// The characters typographic replacements and curly quotes start from.
constexpr std::string_view kTypographic = "(+.?!,-'\"";

// The first and the last character of a UTF-8 text.
QString edgesOf(std::string_view text)
{
    if (text.empty())
        return {};
    size_t firstEnd = 1;
    while (firstEnd < text.size() && (static_cast<unsigned char>(text[firstEnd]) & 0xc0) == 0x80)
        ++firstEnd;
    size_t lastStart = text.size() - 1;
    while (lastStart > 0 && (static_cast<unsigned char>(text[lastStart]) & 0xc0) == 0x80)
        --lastStart;
    if (lastStart < firstEnd)
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    QString edges = QString::fromUtf8(text.data(), qsizetype(firstEnd));
    edges += QString::fromUtf8(text.data() + lastStart, qsizetype(text.size() - lastStart));
    return edges;
}

bool isAsciiPunctuation(unsigned char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

size_t utf8Length(unsigned char lead)
{
    return lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
}

// The script as parsed, to tell a quote the author typed from one escaped ("\"") or
// written as an entity ("&quot;"): cmark merges all of them into one text.
class SourceText
{
public:
    explicit SourceText(std::string_view source)
          : m_source(source), m_keepsAny(source.find("\\\"") != std::string_view::npos || source.find("\\'") != std::string_view::npos
                                         || source.find('&') != std::string_view::npos)
    {
        if (!m_keepsAny)
            return;
        m_lineStarts.push_back(0);
        for (size_t i = 0; i < source.size(); ++i) {
            if (source[i] == '\n' || (source[i] == '\r' && (i + 1 == source.size() || source[i + 1] != '\n')))
                m_lineStarts.push_back(i + 1);
        }
    }

    // The bytes of `node`'s literal that are quotes written escaped or as entities, found
    // by walking the source beside the literal from where the node starts. Empty also
    // when the two do not line up (a node made after parsing, text cmark rewrote): its
    // quotes then count as typed.
    std::vector<size_t> keptQuotes(cmark_node *node, std::string_view literal) const
    {
        if (!m_keepsAny)
            return {};
        const int line = cmark_node_get_start_line(node);
        const int column = cmark_node_get_start_column(node);
        if (line < 1 || column < 1 || size_t(line) > m_lineStarts.size())
            return {};
        std::vector<size_t> kept;
        size_t s = m_lineStarts[size_t(line - 1)] + size_t(column - 1);
        for (size_t i = 0; i < literal.size();) {
            if (s >= m_source.size())
                return {};
            const char c = m_source[s];
            if (c == '\\' && s + 1 < m_source.size() && isAsciiPunctuation(static_cast<unsigned char>(m_source[s + 1]))) {
                if (literal[i] != m_source[s + 1])
                    return {};
                if (literal[i] == '\'' || literal[i] == '"')
                    kept.push_back(i);
                s += 2;
                ++i;
                continue;
            }
            if (c == '&') {
                const size_t semicolon = m_source.find(';', s);
                if (semicolon != std::string_view::npos && semicolon - s <= 32
                    && literal.substr(i, semicolon - s + 1) != m_source.substr(s, semicolon - s + 1)) {
                    if (literal[i] == '\'' || literal[i] == '"')
                        kept.push_back(i);
                    i += utf8Length(static_cast<unsigned char>(literal[i]));
                    s = semicolon + 1;
                    continue;
                }
            }
            if (c != literal[i])
                return {};
            ++s;
            ++i;
        }
        return kept;
    }

private:
    std::string_view m_source;
    bool m_keepsAny; // the script holds an escaped quote or an entity at all
    std::vector<size_t> m_lineStarts;
};

bool isBlock(cmark_node *node)
{
    return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
}

class DisplayPass
{
public:
    DisplayPass(cmark_node *document, std::string_view source) : m_document(document), m_source(source) {}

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
            addPiece(QuotePiece::Content, QString::fromUtf8(literalOf(node)));
            return nullptr;
        case CMARK_NODE_HTML_INLINE:
            addPiece(QuotePiece::Content, QString::fromUtf8(literalOf(node)));
            return nullptr;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            addPiece(QuotePiece::Break, QString());
            return nullptr;
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
            return nullptr;
        case CMARK_NODE_HEADING:
            m_heading = node;
            m_headingText.clear();
            break;
        case CMARK_NODE_IMAGE:
            dropRawHtml(node);
            break;
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            if (isInlineFootnote(node))
                m_inlineNote = node;
            break;
        case CMARK_NODE_LINK:
            if (!m_autolink && isAutolink(node))
                m_autolink = node;
            break;
        default:
            break;
        }
        cmark_node *child = cmark_node_first_child(node);
        if (child && !isBlock(node))
            ++m_level;
        return child;
    }

    void leave(cmark_node *node)
    {
        if (isBlock(node)) {
            finishBlock();
            if (node == m_inlineNote)
                m_inlineNote = nullptr;
            if (node == m_heading) {
                anchorHeading(node, m_ids.take(m_headingText));
                m_heading = nullptr;
            }
            return;
        }
        if (node == m_autolink)
            m_autolink = nullptr;
        if (cmark_node_get_type(node) != CMARK_NODE_TEXT && cmark_node_first_child(node)) {
            // The closing tag: quotes opened inside cannot pair with quotes after it.
            --m_level;
            addPiece(QuotePiece::Content, QString());
        }
    }

private:
    struct Run
    {
        cmark_node *first;
        cmark_node *last;
    };

    void addPiece(QuotePiece::Kind kind, QString text, Run run = {nullptr, nullptr})
    {
        m_pieces.push_back({kind, m_level, std::move(text)});
        m_runs.push_back(run);
    }

    // cmark splits text at every character that might start markup ("(c" and ")" can
    // land in different nodes), so replacements look at a whole run of sibling text
    // nodes. A run that changes collapses into its first node once its block is done.
    cmark_node *processTextRun(cmark_node *first)
    {
        cmark_node *last = first;
        while (cmark_node *next = cmark_node_next(last)) {
            if (cmark_node_get_type(next) != CMARK_NODE_TEXT)
                break;
            last = next;
        }

        m_runText.clear();
        for (cmark_node *node = first;; node = cmark_node_next(node)) {
            m_runText += literalOf(node);
            if (node == last)
                break;
        }
        if (m_runText.find_first_of(kTypographic) == std::string::npos) {
            // Nothing to replace: its neighbours only ever look at its first and last
            // characters.
            addPiece(m_autolink ? QuotePiece::Content : QuotePiece::Text, edgesOf(m_runText), {first, last});
            if (m_heading)
                m_headingText += m_runText;
            return last;
        }
        QString text = QString::fromUtf8(m_runText);
        bool keepsQuotes = false;
        if (!m_autolink && !m_inlineNote && m_runText.find_first_of("'\"") != std::string::npos)
            keepsQuotes = markKeptQuotes(first, last, text);
        if (m_autolink) {
            addPiece(QuotePiece::Content, std::move(text), {first, last});
        } else {
            const bool replaced = applyReplacements(text);
            if (m_heading)
                m_headingText += replaced ? text.toStdString() : m_runText;
            addPiece(QuotePiece::Text, std::move(text), {first, last});
            m_pieces.back().changed = replaced;
            m_pieces.back().keepsQuotes = keepsQuotes;
            return last;
        }
        if (m_heading)
            m_headingText += m_runText;
        return last;
    }

    // Puts the stand-ins for escaped quotes into the run's text; false when there are none.
    bool markKeptQuotes(cmark_node *first, cmark_node *last, QString &text) const
    {
        std::string marked;
        bool any = false;
        for (cmark_node *node = first;; node = cmark_node_next(node)) {
            const std::string_view literal = literalOf(node);
            const std::vector<size_t> kept = m_source.keptQuotes(node, literal);
            size_t copied = 0;
            for (const size_t at : kept) {
                marked.append(literal.substr(copied, at - copied));
                marked.append(literal[at] == '"' ? "\ue001" : "\ue000");
                copied = at + 1;
                any = true;
            }
            marked.append(literal.substr(copied));
            if (node == last)
                break;
        }
        if (any)
            text = QString::fromUtf8(marked);
        return any;
    }

    // Quotes pair within one block; then the changed runs get their new text.
    void finishBlock()
    {
        applySmartQuotes(m_pieces);
        for (size_t k = 0; k < m_pieces.size(); ++k) {
            if (!m_pieces[k].changed || !m_runs[k].first)
                continue;
            cmark_node *const first = m_runs[k].first;
            cmark_node *const end = cmark_node_next(m_runs[k].last);
            for (cmark_node *node = cmark_node_next(first); node != end;) {
                cmark_node *const next = cmark_node_next(node);
                cmark_node_free(node);
                node = next;
            }
            cmark_node_set_literal(first, m_pieces[k].text.toUtf8().constData());
        }
        m_pieces.clear();
        m_runs.clear();
        m_level = 0;
    }

    cmark_node *const m_document;
    const SourceText m_source;
    cmark_node *m_inlineNote = nullptr; // the inline footnote's text being walked
    cmark_node *m_heading = nullptr;
    cmark_node *m_autolink = nullptr;
    std::string m_headingText;
    std::string m_runText;
    std::vector<QuotePiece> m_pieces; // the inline content of the block being walked
    std::vector<Run> m_runs; // the text nodes behind each piece, if any
    int m_level = 0;
    HeadingIds m_ids;
};

} // namespace

void prepareForDisplay(cmark_node *document, std::string_view source)
{
    DisplayPass(document, source).run();
}

} // namespace vellumora::ui::markdown
