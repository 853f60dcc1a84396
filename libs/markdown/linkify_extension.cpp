#include "markdown/linkify_extension.h"

#include "markdown/tree_walk.h"

#include <QChar>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumora::ui::markdown {
namespace {

// Set as the user data of every link made here, so the pass after parsing can take back
// those that landed inside a raw <a>.
char linkifiedTag;

constexpr std::string_view kTrailingPunctuation = "?!.,:*_~'\"";
constexpr std::string_view kBeforeWww = "*_~(";
constexpr int kLongestScheme = 5; // "https"

bool isAsciiAlpha(unsigned char c)
{
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
bool isAsciiAlnum(unsigned char c)
{
    return isAsciiAlpha(c) || (c >= '0' && c <= '9');
}
bool isAsciiSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isAsciiPunctuation(unsigned char c)
{
    return c > ' ' && c < 0x7f && !isAsciiAlnum(c);
}

// What may stand in a host name besides '.', '-' and '_': neither white space nor
// punctuation, as the Markdown parser itself classifies characters.
bool isHostCharacter(char32_t c)
{
    if (c < 0x80)
        return c > ' ' && !isAsciiPunctuation(static_cast<unsigned char>(c));
    return QChar::category(c) != QChar::Separator_Space && !QChar::isPunct(c);
}

// The paragraph being parsed, read one byte at a time. cmark's own peek_at does not check
// its bounds; peek_char does, so every read moves the parser's offset there and back.
// Past either end a read gives 0, which the text cannot hold (cmark replaces NUL bytes).
class Subject
{
public:
    explicit Subject(cmark_inline_parser *parser) : m_parser(parser), m_offset(cmark_inline_parser_get_offset(parser)) {}

    int offset() const { return m_offset; }

    unsigned char at(int pos) const
    {
        if (pos < 0)
            return 0;
        cmark_inline_parser_set_offset(m_parser, pos);
        const unsigned char c = cmark_inline_parser_peek_char(m_parser);
        cmark_inline_parser_set_offset(m_parser, m_offset);
        return c;
    }

    // The length of the UTF-8 sequence at `pos` when it encodes a host character, else 0.
    int hostCharacterAt(int pos) const
    {
        const unsigned char lead = at(pos);
        if (lead < 0x80)
            return isHostCharacter(lead) ? 1 : 0;
        const int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
        if (length == 0 || lead > 0xf4)
            return 0;
        char32_t value = lead & (0x7f >> length);
        for (int k = 1; k < length; ++k) {
            const unsigned char next = at(pos + k);
            if ((next & 0xc0) != 0x80)
                return 0;
            value = (value << 6) | (next & 0x3f);
        }
        return isHostCharacter(value) ? length : 0;
    }

    std::string text(int from, int to) const
    {
        std::string result;
        result.reserve(size_t(to - from));
        for (int pos = from; pos < to; ++pos)
            result += char(at(pos));
        return result;
    }

    void consumeUpTo(int pos)
    {
        m_offset = pos;
        cmark_inline_parser_set_offset(m_parser, pos);
    }

private:
    cmark_inline_parser *m_parser;
    int m_offset;
};

// Where the host name starting at `from` ends, leaving out trailing dots and underscores
// (the end of the address drops them anyway); -1 when '_' stands in one of its last two
// labels, which makes it a domain but no host.
int hostEnd(const Subject &subject, int from)
{
    int pos = from;
    int end = from;
    for (;;) {
        const unsigned char c = subject.at(pos);
        if (c == '.' || c == '_') {
            ++pos;
        } else if (c == '-') {
            end = ++pos;
        } else if (const int length = subject.hostCharacterAt(pos)) {
            pos += length;
            end = pos;
        } else {
            break;
        }
    }
    int dots = 0;
    for (int at = end - 1; at >= from && dots < 2; --at) {
        const unsigned char c = subject.at(at);
        if (c == '.')
            ++dots;
        else if (c == '_')
            return -1;
    }
    return end;
}

// An address runs to white space or '<'; then trailing punctuation that usually closes the
// sentence around it is left out: ?!.,:*_~'" , ';' (with the whole "&name;" entity it
// ends), and ')' while the address holds more of them than '('.
int addressEnd(const Subject &subject, int start)
{
    int end = start;
    int opening = 0;
    int closing = 0;
    for (unsigned char c; (c = subject.at(end)) != 0 && !isAsciiSpace(c) && c != '<'; ++end) {
        opening += c == '(';
        closing += c == ')';
    }
    while (end > start) {
        const unsigned char last = subject.at(end - 1);
        if (kTrailingPunctuation.find(char(last)) != std::string_view::npos) {
            --end;
        } else if (last == ';') {
            int name = end - 2;
            while (name >= start && isAsciiAlpha(subject.at(name)))
                --name;
            end = (name < end - 2 && name >= start && subject.at(name) == '&') ? name : end - 1;
        } else if (last == ')' && closing > opening) {
            --closing;
            --end;
        } else {
            break;
        }
    }
    return end;
}

cmark_node *newLink(const std::string &url, const std::string &label)
{
    cmark_node *link = cmark_node_new(CMARK_NODE_LINK);
    cmark_node_set_url(link, url.c_str());
    cmark_node_set_user_data(link, &linkifiedTag);
    cmark_node *text = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(text, label.c_str());
    cmark_node_append_child(link, text);
    return link;
}

bool isScheme(std::string_view letters)
{
    std::string lower(letters);
    for (char &c : lower)
        c = char(c | 0x20);
    return lower == "http" || lower == "https" || lower == "ftp";
}

// At ':' of "http://host…": the scheme's letters are already text in the node before, so
// they are taken back from it.
cmark_node *matchSchemeAddress(Subject &subject, cmark_node *parent)
{
    const int colon = subject.offset();
    if (subject.at(colon + 1) != '/' || subject.at(colon + 2) != '/')
        return nullptr;
    int schemeStart = colon;
    while (isAsciiAlpha(subject.at(schemeStart - 1))) {
        --schemeStart;
        if (colon - schemeStart > kLongestScheme)
            return nullptr;
    }
    const std::string scheme = subject.text(schemeStart, colon);
    const int host = colon + 3;
    if (!isScheme(scheme) || subject.hostCharacterAt(host) == 0 || hostEnd(subject, host) < 0)
        return nullptr;

    cmark_node *before = cmark_node_last_child(parent);
    if (!before || cmark_node_get_type(before) != CMARK_NODE_TEXT)
        return nullptr;
    const char *literal = cmark_node_get_literal(before);
    const std::string_view beforeText = literal ? literal : "";
    if (!beforeText.ends_with(scheme))
        return nullptr;
    cmark_node_set_literal(before, std::string(beforeText.substr(0, beforeText.size() - scheme.size())).c_str());

    const int end = addressEnd(subject, colon);
    const std::string address = subject.text(schemeStart, end);
    subject.consumeUpTo(end);
    return newLink(address, address);
}

// At 'w' of "www.host…", which must start the text or follow white space or one of *_~(.
cmark_node *matchWwwAddress(Subject &subject)
{
    const int start = subject.offset();
    const unsigned char previous = subject.at(start - 1);
    if (start > 0 && !isAsciiSpace(previous) && kBeforeWww.find(char(previous)) == std::string_view::npos)
        return nullptr;
    if (subject.at(start + 1) != 'w' || subject.at(start + 2) != 'w' || subject.at(start + 3) != '.')
        return nullptr;
    constexpr int kPrefix = 4; // "www."
    if (hostEnd(subject, start) <= start + kPrefix)
        return nullptr;
    const int end = addressEnd(subject, start);
    if (end <= start + kPrefix)
        return nullptr;
    const std::string address = subject.text(start, end);
    subject.consumeUpTo(end);
    return newLink("http://" + address, address);
}

// At the first '/' of "//host…", an address without a scheme that takes the page's own:
// at the start of the text or after white space or punctuation other than ':', '/' and '_'
// (the rest of a written scheme or path), with a host of at least two labels or localhost.
cmark_node *matchProtocolRelativeAddress(Subject &subject)
{
    const int start = subject.offset();
    const unsigned char previous = subject.at(start - 1);
    if (subject.at(start + 1) != '/')
        return nullptr;
    if (start > 0 && !isAsciiSpace(previous) && (!isAsciiPunctuation(previous) || previous == ':' || previous == '/' || previous == '_'))
        return nullptr;
    const int host = start + 2;
    if (subject.hostCharacterAt(host) == 0)
        return nullptr;
    const int end = hostEnd(subject, host);
    if (end < 0)
        return nullptr;
    const std::string name = subject.text(host, end);
    const size_t dot = name.find('.');
    const bool named = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    std::string lower = name;
    for (char &c : lower)
        c = char(c | 0x20);
    if (!named && lower != "localhost")
        return nullptr;
    const int addressStop = addressEnd(subject, start);
    const std::string address = subject.text(start, addressStop);
    subject.consumeUpTo(addressStop);
    return newLink(address, address);
}

cmark_node *matchAddress(cmark_syntax_extension *, cmark_parser *, cmark_node *parent, unsigned char character,
                         cmark_inline_parser *inlineParser)
{
    // The text of a link or image being written is never linked itself.
    if (cmark_inline_parser_in_bracket(inlineParser, 0) || cmark_inline_parser_in_bracket(inlineParser, 1))
        return nullptr;
    Subject subject(inlineParser);
    if (character == ':')
        return matchSchemeAddress(subject, parent);
    if (character == 'w')
        return matchWwwAddress(subject);
    if (character == '/')
        return matchProtocolRelativeAddress(subject);
    return nullptr;
}

struct EmailAddress
{
    size_t begin;
    size_t end;
    bool withScheme; // written as mailto:… or xmpp:…, linked as it stands
};

bool isLocalPartCharacter(unsigned char c)
{
    return isAsciiAlnum(c) || c == '.' || c == '+' || c == '-' || c == '_';
}

// The e-mail address around the '@' at `at`, reaching back no further than `floor`.
std::optional<EmailAddress> emailAddressAround(std::string_view text, size_t at, size_t floor)
{
    size_t begin = at;
    while (begin > floor && isLocalPartCharacter(text[begin - 1]))
        --begin;
    if (begin == at)
        return std::nullopt;

    bool withScheme = false;
    bool xmpp = false;
    for (const std::string_view scheme : {std::string_view("mailto:"), std::string_view("xmpp:")}) {
        if (begin - floor < scheme.size() || text.substr(begin - scheme.size(), scheme.size()) != scheme)
            continue;
        const size_t schemeStart = begin - scheme.size();
        if (schemeStart == 0 || !isAsciiAlnum(text[schemeStart - 1])) {
            withScheme = true;
            xmpp = scheme.front() == 'x';
            begin = schemeStart;
            break;
        }
    }

    size_t end = at + 1;
    int dots = 0;
    for (; end < text.size(); ++end) {
        const unsigned char c = text[end];
        if (isAsciiAlnum(c) || c == '-' || c == '_' || (c == '/' && xmpp))
            continue;
        if (c == '.' && end + 1 < text.size() && isAsciiAlnum(text[end + 1])) {
            ++dots;
            continue;
        }
        if (c == '@') // a second one: no address
            return std::nullopt;
        break;
    }
    if (end - at < 2 || dots == 0 || !isAsciiAlpha(text[end - 1]))
        return std::nullopt;
    return EmailAddress{begin, end, withScheme};
}

cmark_node *newText(std::string_view text)
{
    cmark_node *node = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(node, std::string(text).c_str());
    return node;
}

// Links the e-mail addresses in one text node; returns the last node now standing in its
// place.
cmark_node *linkEmailAddresses(cmark_node *textNode)
{
    const char *literal = cmark_node_get_literal(textNode);
    if (!literal)
        return textNode;
    const std::string text = literal;
    std::vector<EmailAddress> found;
    size_t floor = 0;
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', floor)) {
        const std::optional<EmailAddress> address = emailAddressAround(text, at, floor);
        if (address) {
            found.push_back(*address);
            floor = address->end;
        } else {
            floor = at + 1;
        }
    }
    if (found.empty())
        return textNode;

    const std::string_view all = text;
    cmark_node_set_literal(textNode, std::string(all.substr(0, found.front().begin)).c_str());
    cmark_node *last = textNode;
    for (size_t k = 0; k < found.size(); ++k) {
        const EmailAddress &address = found[k];
        const std::string shown(all.substr(address.begin, address.end - address.begin));
        cmark_node *link = newLink(address.withScheme ? shown : "mailto:" + shown, shown);
        cmark_node_insert_after(last, link);
        last = link;
        const size_t next = k + 1 < found.size() ? found[k + 1].begin : all.size();
        if (next > address.end) {
            cmark_node *rest = newText(all.substr(address.end, next - address.end));
            cmark_node_insert_after(last, rest);
            last = rest;
        }
    }
    return last;
}

enum class AnchorTag { None, Opens, Closes };

// Whether raw inline HTML opens or closes an <a> element.
AnchorTag rawAnchorTag(std::string_view html)
{
    const bool closing = html.size() > 1 && html[1] == '/';
    const size_t name = closing ? 2 : 1;
    if (html.size() <= name + 1 || html[0] != '<' || (html[name] | 0x20) != 'a')
        return AnchorTag::None;
    const unsigned char after = html[name + 1];
    if (!isAsciiSpace(after) && after != '>' && (closing || after != '/'))
        return AnchorTag::None;
    if (closing)
        return AnchorTag::Closes;
    return html.ends_with("/>") ? AnchorTag::None : AnchorTag::Opens; // <a/> encloses nothing
}

// After inline parsing: links e-mail addresses (they need the text before '@', which
// the inline parser has already passed) and takes back the links made inside a raw <a>.
class AfterParsing
{
public:
    explicit AfterParsing(cmark_node *root) : m_root(root) {}

    void run() { walkTree(m_root, *this); }

    cmark_node *enter(cmark_node *&node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        if ((type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK) {
            m_insideRawAnchor = false; // a raw <a> left open ends with its paragraph
            return cmark_node_first_child(node);
        }
        switch (type) {
        case CMARK_NODE_HTML_INLINE: {
            const char *literal = cmark_node_get_literal(node);
            const AnchorTag tag = rawAnchorTag(literal ? literal : "");
            if (tag != AnchorTag::None)
                m_insideRawAnchor = tag == AnchorTag::Opens;
            return nullptr;
        }
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            if (m_insideRawAnchor && cmark_node_get_user_data(node) == &linkifiedTag) {
                node = unwrap(node);
                return nullptr;
            }
            if (!m_link)
                m_link = node;
            return cmark_node_first_child(node);
        case CMARK_NODE_TEXT:
            if (!m_link && !m_insideRawAnchor)
                node = linkEmailAddresses(node);
            return nullptr;
        default:
            return cmark_node_first_child(node);
        }
    }

    void leave(cmark_node *node)
    {
        if (node == m_link)
            m_link = nullptr;
    }

private:
    static cmark_node *unwrap(cmark_node *link)
    {
        cmark_node *text = cmark_node_first_child(link);
        cmark_node_insert_before(link, text);
        cmark_node_free(link);
        return text;
    }

    cmark_node *const m_root;
    cmark_node *m_link = nullptr; // the outermost link or image being walked through
    bool m_insideRawAnchor = false;
};

cmark_node *afterParsing(cmark_syntax_extension *, cmark_parser *, cmark_node *root)
{
    AfterParsing(root).run();
    return root;
}

} // namespace

SyntaxExtensionPtr createLinkifyExtension()
{
    cmark_syntax_extension *extension = cmark_syntax_extension_new("vellumora_linkify");
    cmark_syntax_extension_set_match_inline_func(extension, matchAddress);
    cmark_syntax_extension_set_postprocess_func(extension, afterParsing);
    cmark_mem *mem = cmark_get_default_mem_allocator();
    cmark_llist *characters = nullptr;
    for (const unsigned char c : {':', 'w', '/'})
        characters = cmark_llist_append(mem, characters, reinterpret_cast<void *>(static_cast<uintptr_t>(c)));
    cmark_syntax_extension_set_special_inline_chars(extension, characters);
    return SyntaxExtensionPtr(extension);
}

} // namespace vellumora::ui::markdown
