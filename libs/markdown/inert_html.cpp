/*
 * Cuts elements that run or embed things, event handlers, script addresses and nested anchors out
 * of a document's raw HTML, and blanks such addresses in Markdown links and images. A first walk
 * collects the raw fragments, because how much of an element is dropped depends on end tags in
 * later ones. A second walk filters them in the same order, and the filter's state about open
 * elements and anchors decides what happens to the ordinary nodes in between. Changes to the
 * tree's structure are only noted during that walk and applied after it.
 */
#include "markdown/inert_html.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vellumora::ui::markdown {
namespace {

// Elements that run, style or embed something: they go with everything they hold.
constexpr std::array<std::string_view, 11> kDroppedWithContent
    = {"script", "style", "iframe", "object", "applet", "frameset", "noembed", "noframes", "template", "svg", "math"};
// Elements without content that load or redirect something: only the tag goes.
constexpr std::array<std::string_view, 5> kDroppedTags = {"embed", "frame", "base", "meta", "link"};

// Leaves bytes from 0x80 up alone, so UTF-8 text passes through unchanged, whatever the locale.
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), asciiLower);
    return result;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The dash and the colon count, so that "script-x" is read as one name and not as "script" with
// something after it.
bool isTagNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template<size_t N>
bool isOneOf(std::string_view lowerName, const std::array<std::string_view, N> &names)
{
    return std::find(names.begin(), names.end(), lowerName) != names.end();
}

// A value as a browser reads it for its scheme: character references decoded, white space
// and control characters (which browsers skip inside a scheme) dropped, lower case.
std::string seenThrough(std::string_view value)
{
    std::string result;
    for (size_t at = 0; at < value.size(); ++at) {
        char c = value[at];
        if (c == '&') {
            const size_t end = value.find(';', at);
            const std::string_view entity = value.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1);
            const std::string name = lowered(entity);
            unsigned long code = 0;
            bool decoded = false;
            if (name.starts_with("#x") && name.size() > 2) {
                decoded = name.find_first_not_of("0123456789abcdef", 2) == std::string::npos;
                if (decoded)
                    code = std::stoul(name.substr(2, 6), nullptr, 16);
            } else if (name.starts_with('#') && name.size() > 1) {
                decoded = name.find_first_not_of("0123456789", 1) == std::string::npos;
                if (decoded)
                    code = std::stoul(name.substr(1, 7));
            } else if (name == "colon" || name == "tab" || name == "newline") {
                code = name == "colon" ? ':' : ' ';
                decoded = true;
            }
            if (decoded && end != std::string_view::npos) {
                // Lands on the ";", which the loop then steps over. "javascript&colon;x" thus
                // comes out as "javascript:x", and "&#x6A;" as "j".
                at = end;
                // A code outside ASCII becomes 0x7f, which the test below drops; tab and newline
                // references arrive as a space and go the same way.
                c = code < 0x80 ? char(code) : '\x7f';
            }
        }
        // Without the cast, bytes of UTF-8 sequences would be negative where char is signed and
        // would be dropped as control characters.
        if (static_cast<unsigned char>(c) > 0x20 && c != '\x7f')
            result.push_back(asciiLower(c));
    }
    return result;
}

// The schemes cmark itself refuses when raw HTML is not allowed, with the same images let through.
bool isDangerousAddress(std::string_view value)
{
    const std::string address = seenThrough(value);
    if (address.starts_with("javascript:") || address.starts_with("vbscript:") || address.starts_with("file:"))
        return true;
    if (!address.starts_with("data:"))
        return false;
    // "data:image/svg+xml" matches none of these and is refused, as is "data:text/html".
    for (const std::string_view image : {"data:image/png", "data:image/gif", "data:image/jpeg", "data:image/webp"}) {
        if (address.starts_with(image))
            return false;
    }
    return true;
}

// Both offsets stay npos when no end tag was found.
struct EndTag
{
    size_t start = std::string_view::npos;
    size_t after = std::string_view::npos;
};

// Finds the first end tag of `lowerName`, which must already be lower case, at or after `from`.
// Letter case in the text is ignored: "</SCRIPT >" ends "script", while "</scripts>" does not.
EndTag findEndTag(std::string_view html, size_t from, std::string_view lowerName)
{
    for (size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
        const size_t nameAt = at + 2;
        // Later matches lie even closer to the end, so the name could not fit there either.
        if (nameAt + lowerName.size() > html.size())
            break;
        bool same = true;
        for (size_t k = 0; k < lowerName.size() && same; ++k)
            same = asciiLower(html[nameAt + k]) == lowerName[k];
        const size_t afterName = nameAt + lowerName.size();
        if (!same || (afterName < html.size() && isTagNameChar(html[afterName])))
            continue;
        // Without a ">" the end tag takes the rest of the fragment.
        const size_t close = html.find('>', afterName);
        return {at, close == std::string_view::npos ? html.size() : close + 1};
    }
    return {};
}

// Where a comment whose "<!--" ends at `from` ends, as a browser reads it: "<!-->" and
// "<!--->" are whole (empty) comments, and "--!>" closes one as "-->" does.
size_t commentEnd(std::string_view html, size_t from)
{
    const std::string_view rest = html.substr(from);
    if (rest.starts_with('>'))
        return from + 1;
    if (rest.starts_with("->"))
        return from + 2;
    const size_t plain = html.find("-->", from);
    const size_t bang = html.find("--!>", from);
    if (plain == std::string_view::npos && bang == std::string_view::npos)
        return html.size();
    // npos is the largest value, so when only one of the endings exists the comparison picks that
    // one.
    return plain < bang ? plain + 3 : bang + 4;
}

// One attribute, located by offsets into the fragment so that it can be cut out together with the
// white space before it. `value` is a view into the fragment, without its quotes, and is empty
// when the attribute has none.
struct Attribute
{
    size_t spanStart; // the white space before the name
    size_t spanEnd;
    std::string lowerName;
    std::string_view value;
};

struct Tag
{
    bool closing = false;
    std::string lowerName;
    std::vector<Attribute> attributes;
    size_t end = std::string_view::npos; // past '>'; npos when the tag does not end in the fragment
};

// Reads the tag whose '<' is at `at`; an empty name means it is no tag.
Tag readTag(std::string_view html, size_t at)
{
    Tag tag;
    size_t p = at + 1;
    tag.closing = p < html.size() && html[p] == '/';
    p += tag.closing;
    if (p >= html.size() || !isAsciiLetter(html[p]))
        return tag;
    const size_t nameStart = p;
    while (p < html.size() && isTagNameChar(html[p]))
        ++p;
    tag.lowerName = lowered(html.substr(nameStart, p - nameStart));
    while (p < html.size()) {
        const size_t spanStart = p;
        // A slash separates attributes just as white space does, so "<img/onerror=x>" still yields
        // an attribute named "onerror".
        while (p < html.size() && (isSpace(html[p]) || html[p] == '/'))
            ++p;
        if (p >= html.size())
            break;
        if (html[p] == '>') {
            tag.end = p + 1;
            break;
        }
        const size_t attrName = p;
        while (p < html.size() && !isSpace(html[p]) && html[p] != '/' && html[p] != '>' && html[p] != '=')
            ++p;
        Attribute attribute{spanStart, p, lowered(html.substr(attrName, p - attrName)), {}};
        // `q` looks ahead while `p` stays at the end of the name: if no "=" follows, the white
        // space belongs to the span of the next attribute.
        size_t q = p;
        while (q < html.size() && isSpace(html[q]))
            ++q;
        if (q < html.size() && html[q] == '=') {
            ++q;
            while (q < html.size() && isSpace(html[q]))
                ++q;
            // A quoted value may hold ">" without ending the tag, as in title="a>b".
            if (q < html.size() && (html[q] == '"' || html[q] == '\'')) {
                const size_t close = html.find(html[q], q + 1);
                if (close == std::string_view::npos)
                    return tag; // an open quote runs past the fragment
                attribute.value = html.substr(q + 1, close - q - 1);
                p = close + 1;
            } else {
                // An unquoted value may hold slashes, as in href=a/b; only white space or ">" ends
                // it.
                const size_t valueStart = q;
                while (q < html.size() && !isSpace(html[q]) && html[q] != '>')
                    ++q;
                attribute.value = html.substr(valueStart, q - valueStart);
                p = q;
            }
            // In "<img src=x onerror=y>" the second span runs from 10 to 20, so cutting it leaves
            // "<img src=x>".
            attribute.spanEnd = p;
        }
        tag.attributes.push_back(std::move(attribute));
    }
    return tag;
}

// Decides whether an attribute has to go from a tag that itself stays. The address test at the end
// looks at the value whatever the attribute is called, so no list of attributes that take
// addresses has to be kept.
bool isUnsafeAttribute(const Attribute &attribute)
{
    // The prefix covers event handlers without a list of them; another name that starts with "on"
    // goes as well.
    if (attribute.lowerName.starts_with("on"))
        return true;
    if (attribute.lowerName == "style") {
        // Searched all through, since a style can hold an address anywhere. White space is already
        // gone from the text, so "expression (" is found too.
        const std::string style = seenThrough(attribute.value);
        return style.find("javascript:") != std::string::npos || style.find("expression(") != std::string::npos;
    }
    return isDangerousAddress(attribute.value);
}

// The raw HTML of one script, fragment by fragment in document order.
class RawHtmlFilter
{
public:
    // Records for each element dropped with its content the last fragment that has its end tag (0
    // for none), so that filter() can tell whether an element left open is closed later on. The
    // loop reads m_fragments because the parameter has been moved from. The text behind the views
    // must stay unchanged as long as filter() is in use.
    explicit RawHtmlFilter(std::vector<std::string_view> fragments) : m_fragments(std::move(fragments))
    {
        for (size_t i = 0; i < m_fragments.size(); ++i) {
            for (size_t k = 0; k < kDroppedWithContent.size(); ++k) {
                if (findEndTag(m_fragments[i], 0, kDroppedWithContent[k]).start != std::string_view::npos)
                    m_lastEndTag[k] = i + 1;
            }
        }
    }

    bool dropping() const { return !m_droppingUntil.empty(); }
    void setInsideLink(bool inside) { m_insideLink = inside; }
    bool rawAnchorOpen() const { return m_rawAnchorOpen; }
    // Forgets the anchor state, so that a nested anchor left unclosed in one block does not
    // swallow an end tag in the next.
    void endBlock()
    {
        m_rawAnchorOpen = false;
        m_strayAnchorEnds = 0;
    }

    // Filters fragment `index` of those given at construction.
    std::string filter(size_t index)
    {
        // Has to run once per fragment and in ascending order, because an element being dropped
        // and an open anchor carry over from the call before.
        const std::string_view html = m_fragments[index];
        std::string out;
        size_t copied = 0;
        // Copies what lies between the previous cut and this one, then skips the cut. Cuts
        // therefore have to come in ascending order and must not overlap.
        const auto cut = [&](size_t from, size_t to) {
            out.append(html.substr(copied, from - copied));
            copied = to;
        };
        size_t at = 0;
        std::array<size_t, kDroppedWithContent.size()> noEndTagFrom;
        noEndTagFrom.fill(std::string_view::npos);
        // An earlier fragment opened an element that goes with its content: everything up to its
        // end tag is cut here, or the whole fragment if the end tag comes later.
        if (dropping()) {
            const EndTag end = findEndTag(html, 0, m_droppingUntil);
            if (end.start == std::string_view::npos)
                return {};
            m_droppingUntil.clear();
            cut(0, end.after);
            at = end.after;
        }
        for (size_t lt; (lt = html.find('<', at)) != std::string_view::npos;) {
            if (html.substr(lt).starts_with("<!--")) {
                at = commentEnd(html, lt + 4);
                continue;
            }
            // "<!", "<?" and "</" before anything but a letter open what a browser takes for a
            // comment up to the next ">": nothing in it is a tag (not even an end tag).
            const char next = lt + 1 < html.size() ? html[lt + 1] : '\0';
            if (next == '!' || next == '?'
                || (next == '/' && lt + 2 < html.size() && !isAsciiLetter(html[lt + 2]) && html[lt + 2] != '>')) {
                const size_t close = html.find('>', lt + 2);
                at = close == std::string_view::npos ? html.size() : close + 1;
                continue;
            }
            const Tag tag = readTag(html, lt);
            // A "<" that starts no tag, as in "a < b", is plain text.
            if (tag.lowerName.empty()) {
                at = lt + 1;
                continue;
            }
            if (tag.end == std::string_view::npos) {
                // A tag that does not end here would run on into whatever follows it.
                cut(lt, html.size());
                at = html.size();
                break;
            }
            at = tag.end;
            if (tag.closing) {
                // The start tags of these elements are always cut, so an end tag met here has no
                // partner and goes alone.
                if (isOneOf(tag.lowerName, kDroppedWithContent) || isOneOf(tag.lowerName, kDroppedTags))
                    cut(lt, tag.end);
                else if (tag.lowerName == "a")
                    closeAnchor(lt, tag.end, cut);
                continue;
            }
            if (const auto k = std::find(kDroppedWithContent.begin(), kDroppedWithContent.end(), tag.lowerName);
                k != kDroppedWithContent.end()) {
                // Known to be missing from some place on: a fragment of many unclosed
                // elements is searched once, not once per element.
                size_t &noEndFrom = noEndTagFrom[size_t(k - kDroppedWithContent.begin())];
                const EndTag end = tag.end >= noEndFrom ? EndTag{} : findEndTag(html, tag.end, tag.lowerName);
                if (end.start == std::string_view::npos)
                    noEndFrom = std::min(noEndFrom, tag.end);
                // Closed in this fragment, the element goes whole. Closed only in a later one, the
                // rest of this fragment goes and the dropping carries over. Closed nowhere, just
                // the tag goes, or everything after it would be lost. m_lastEndTag counts from 1:
                // for an element opened in fragment 2 with its last end tag in fragment 4, the
                // test is 5 > 3.
                if (end.start != std::string_view::npos) {
                    cut(lt, end.after);
                    at = end.after;
                } else if (m_lastEndTag[size_t(k - kDroppedWithContent.begin())] > index + 1) {
                    cut(lt, html.size());
                    at = html.size();
                    m_droppingUntil = tag.lowerName;
                } else {
                    cut(lt, tag.end);
                }
                continue;
            }
            if (isOneOf(tag.lowerName, kDroppedTags)) {
                cut(lt, tag.end);
                continue;
            }
            // <a/> encloses nothing, as the links see it; a browser still takes it for a start
            // tag, so inside a link it goes like any other.
            const bool selfClosed = html.substr(0, tag.end).ends_with("/>");
            if (tag.lowerName == "a" && (selfClosed ? m_insideLink || m_rawAnchorOpen : !openAnchor())) {
                cut(lt, tag.end);
                continue;
            }
            // The attributes stand in text order, as cut() needs.
            for (const Attribute &attribute : tag.attributes) {
                if (isUnsafeAttribute(attribute))
                    cut(attribute.spanStart, attribute.spanEnd);
            }
        }
        // Each cut ends past 0, so 0 means that nothing was cut.
        if (copied == 0)
            return std::string(html);
        out.append(html.substr(copied));
        return out;
    }

private:
    // Whether a raw <a> may open here; one inside a link is dropped, its end tag with it.
    bool openAnchor()
    {
        if (m_insideLink)
            return false;
        // In "<a><a></a></a>" the second start tag is dropped and counted, the first end tag is
        // dropped for it, and the last one closes the anchor, leaving "<a></a>".
        if (m_rawAnchorOpen) {
            ++m_strayAnchorEnds;
            return false;
        }
        m_rawAnchorOpen = true;
        return true;
    }

    template<typename Cut>
    void closeAnchor(size_t start, size_t end, const Cut &cut)
    {
        // openAnchor() lets none open inside a link, so this end tag has no partner that was kept.
        if (m_insideLink) {
            cut(start, end);
        } else if (m_strayAnchorEnds > 0) {
            --m_strayAnchorEnds;
            cut(start, end);
        } else {
            m_rawAnchorOpen = false;
        }
    }

    const std::vector<std::string_view> m_fragments;
    std::array<size_t, kDroppedWithContent.size()> m_lastEndTag{}; // 1 + the last fragment with that end tag
    // Name of the element whose end tag is awaited across fragments; empty while nothing is being
    // dropped.
    std::string m_droppingUntil;
    bool m_insideLink = false;
    bool m_rawAnchorOpen = false;
    // Start tags dropped inside the open raw anchor whose end tags are still to come.
    int m_strayAnchorEnds = 0;
};

bool isRawHtml(cmark_node_type type)
{
    return type == CMARK_NODE_HTML_BLOCK || type == CMARK_NODE_HTML_INLINE;
}

// Visits a node that can have children on entering and on leaving, a leaf such as text or raw HTML
// on entering only. `visit` must not unlink or free nodes, since the iterator still has to move on
// through them.
template<typename Visit>
void forEachEvent(cmark_node *document, const Visit &visit)
{
    cmark_iter *iter = cmark_iter_new(document);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;)
        visit(event, cmark_iter_get_node(iter));
    cmark_iter_free(iter);
}

} // namespace

void makeRawHtmlInert(cmark_node *document)
{
    std::vector<std::string_view> fragments;
    forEachEvent(document, [&fragments](cmark_event_type event, cmark_node *node) {
        if (event == CMARK_EVENT_ENTER && isRawHtml(cmark_node_get_type(node))) {
            const char *literal = cmark_node_get_literal(node);
            // A null literal still adds an entry: the second walk finds its fragments by counting,
            // and a gap would shift all later ones.
            fragments.emplace_back(literal ? literal : "");
        }
    });

    // The views point into the nodes' own literals, so none of those is replaced until the last
    // fragment has been filtered.
    RawHtmlFilter filter(std::move(fragments));
    std::vector<std::pair<cmark_node *, std::string>> rewritten;
    std::vector<cmark_node *> droppedLeaves;
    std::unordered_set<cmark_node *> unwrappedLinks;
    // A raw <a> left open ends with its block, as the links see it: the block gets the end
    // tag, so that no link of a later block stands inside it.
    std::vector<cmark_node *> anchorEnds;
    std::vector<cmark_node *> anchorEndsBefore;
    cmark_node *anchorBlock = nullptr;
    // Notes the block for an end tag if its raw <a> is still open, then clears the state for the
    // next block.
    const auto endOpenAnchor = [&] {
        if (filter.rawAnchorOpen() && anchorBlock)
            anchorEnds.push_back(anchorBlock);
        filter.endBlock();
        anchorBlock = nullptr;
    };
    size_t fragment = 0;
    int linkDepth = 0;
    forEachEvent(document, [&](cmark_event_type event, cmark_node *node) {
        const cmark_node_type type = cmark_node_get_type(node);
        if (isRawHtml(type)) {
            if (event != CMARK_EVENT_ENTER)
                return;
            const char *literal = cmark_node_get_literal(node);
            std::string filtered = filter.filter(fragment++);
            if (type == CMARK_NODE_HTML_BLOCK && filtered.find_first_not_of(" \t\r\n") == std::string::npos)
                filtered.clear(); // the line breaks that were around a removed element
            // An HTML block can take the end tag into its own text; inline HTML needs a separate
            // node at the end of the block around it.
            if (type == CMARK_NODE_HTML_BLOCK && filter.rawAnchorOpen()) {
                filtered += "</a>";
                filter.endBlock();
            } else if (filter.rawAnchorOpen() && !anchorBlock) {
                // Inline HTML can sit inside emphasis and the like, so the search climbs past
                // inline parents. Comparing the masked bits also recognises block types that
                // extensions add.
                for (anchorBlock = cmark_node_parent(node);
                     (cmark_node_get_type(anchorBlock) & CMARK_NODE_TYPE_MASK) != CMARK_NODE_TYPE_BLOCK;)
                    anchorBlock = cmark_node_parent(anchorBlock);
            }
            if (filtered != (literal ? literal : ""))
                rewritten.emplace_back(node, std::move(filtered));
            return;
        }
        if (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE) {
            if (event == CMARK_EVENT_ENTER) {
                const char *url = cmark_node_get_url(node);
                if (url && isDangerousAddress(url))
                    cmark_node_set_url(node, "");
            }
            // An image may stand inside an anchor, so it does not count towards the link depth.
            if (type == CMARK_NODE_IMAGE)
                return;
            // A Markdown link inside an open raw <a> would nest two anchors, so its content stays
            // and the link around it goes. The depth is left alone, which lets a "</a>" inside the
            // link still close the raw anchor.
            if (event == CMARK_EVENT_ENTER && linkDepth == 0 && filter.rawAnchorOpen()) {
                unwrappedLinks.insert(node);
                return;
            }
            // Leaving such a link must not lower a depth that was never raised for it.
            if (unwrappedLinks.contains(node))
                return;
            linkDepth += event == CMARK_EVENT_ENTER ? 1 : -1;
            filter.setInsideLink(linkDepth > 0);
            return;
        }
        // An open anchor ends when the block holding it is left, or when another block begins.
        if ((type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK && (event == CMARK_EVENT_ENTER || node == anchorBlock))
            endOpenAnchor();
        // A footnote reference is drawn as a link of its own: an open raw <a> ends before it.
        if (type == CMARK_NODE_FOOTNOTE_REFERENCE && filter.rawAnchorOpen()) {
            anchorEndsBefore.push_back(node);
            filter.endBlock();
            anchorBlock = nullptr;
        }
        // Between the fragments of a dropped element, text and other childless nodes go as well;
        // containers stay for now. Raw HTML has returned above, so no node is listed here and
        // again as an emptied fragment, which would free it twice.
        if (event != CMARK_EVENT_EXIT && filter.dropping() && !cmark_node_first_child(node))
            droppedLeaves.push_back(node);
    });

    const auto anchorEnd = [] {
        cmark_node *end = cmark_node_new(CMARK_NODE_HTML_INLINE);
        cmark_node_set_literal(end, "</a>");
        return end;
    };
    // End tags go in before anything is freed, because a footnote reference may be among the
    // dropped leaves and still has to mark the place.
    for (cmark_node *block : anchorEnds)
        cmark_node_append_child(block, anchorEnd());
    for (cmark_node *reference : anchorEndsBefore)
        cmark_node_insert_before(reference, anchorEnd());
    for (auto &[node, literal] : rewritten) {
        if (literal.empty())
            droppedLeaves.push_back(node);
        else
            cmark_node_set_literal(node, literal.c_str());
    }
    // A paragraph that held nothing but what went goes too, rather than showing empty.
    std::unordered_set<cmark_node *> emptied;
    // The parent has to be looked up before the node is freed. Using a set keeps a paragraph that
    // lost several leaves from being freed twice.
    for (cmark_node *node : droppedLeaves) {
        if (cmark_node *parent = cmark_node_parent(node); parent && cmark_node_get_type(parent) == CMARK_NODE_PARAGRAPH)
            emptied.insert(parent);
        cmark_node_free(node);
    }
    // A paragraph that still holds a link to unwrap has a child and stays, so the pointers in
    // unwrappedLinks remain valid.
    for (cmark_node *paragraph : emptied) {
        if (!cmark_node_first_child(paragraph))
            cmark_node_free(paragraph);
    }
    for (cmark_node *link : unwrappedLinks) {
        // Freeing a node frees its children too, so they are moved out first. Each lands right
        // before the link, which keeps their order.
        while (cmark_node *child = cmark_node_first_child(link))
            cmark_node_insert_before(link, child);
        cmark_node_free(link);
    }
}

} // namespace vellumora::ui::markdown
