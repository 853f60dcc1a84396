#include "markdown/inline_extensions.h"

#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vellumora::ui::markdown {
namespace {

struct SpanSyntax
{
    const char *name;
    unsigned char trigger; // the character the author types
    int runLength; // how many of them form one delimiter
    // The character the delimiter is pushed with. cmark-gfm hands a closing delimiter to
    // the first extension that declared its character, so subscript cannot push '~'
    // (strikethrough owns it) and uses a control character that never reaches the
    // delimiter stack otherwise. It must stay below 128: cmark indexes a table with it.
    unsigned char delimiter;
    bool ownsTrigger; // false: leave other run lengths to the next extension
    bool allowsWhiteSpace;
    const char *openTag;
    const char *closeTag;
};

constexpr SpanSyntax kMark{"vellumora_mark", '=', 2, '=', true, true, "<mark>", "</mark>"};
constexpr SpanSyntax kSuperscript{"vellumora_sup", '^', 1, '^', true, false, "<sup>", "</sup>"};
constexpr SpanSyntax kSubscript{"vellumora_sub", '~', 1, 0x1f, false, false, "<sub>", "</sub>"};

const SpanSyntax &syntaxOf(cmark_syntax_extension *extension)
{
    return *static_cast<const SpanSyntax *>(cmark_syntax_extension_get_private(extension));
}

cmark_node *newRunText(unsigned char character, int run)
{
    cmark_node *node = cmark_node_new(CMARK_NODE_TEXT);
    char small[16];
    if (run < int(sizeof small)) {
        std::memset(small, character, size_t(run));
        small[run] = '\0';
        cmark_node_set_literal(node, small);
    } else {
        cmark_node_set_literal(node, std::string(size_t(run), char(character)).c_str());
    }
    return node;
}

cmark_node *matchDelimiter(cmark_syntax_extension *extension, cmark_parser *, cmark_node *, unsigned char character,
                           cmark_inline_parser *inlineParser)
{
    const SpanSyntax &syntax = syntaxOf(extension);
    if (character != syntax.trigger)
        return nullptr;

    const int start = cmark_inline_parser_get_offset(inlineParser);
    // "[^label]" is a footnote reference: cmark reads the label out of the text node that
    // follows '[', so that text must stay the plain parser-made node. "^[" starts an
    // inline footnote.
    if (character == '^' && start > 0 && cmark_inline_parser_peek_at(inlineParser, start - 1) == '[')
        return nullptr;
    if (character == '^') {
        cmark_inline_parser_set_offset(inlineParser, start + 1);
        const bool footnote = cmark_inline_parser_peek_char(inlineParser) == '[';
        cmark_inline_parser_set_offset(inlineParser, start);
        if (footnote)
            return nullptr;
    }

    int leftFlanking = 0, rightFlanking = 0, punctBefore = 0, punctAfter = 0;
    const int run
        = cmark_inline_parser_scan_delimiters(inlineParser, INT_MAX, character, &leftFlanking, &rightFlanking, &punctBefore, &punctAfter);
    if (run != syntax.runLength && !syntax.ownsTrigger) {
        cmark_inline_parser_set_offset(inlineParser, start);
        return nullptr;
    }

    // The consumed characters must come back as text, or they would vanish when no
    // partner turns up.
    cmark_node *text = newRunText(character, run);
    if (run == syntax.runLength && (leftFlanking || rightFlanking))
        cmark_inline_parser_push_delimiter(inlineParser, syntax.delimiter, leftFlanking, rightFlanking, text);
    return text;
}

bool containsWhiteSpace(cmark_node *node, size_t from = 0)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
        return true;
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE: {
        const std::string_view literal = cmark_node_get_literal(node);
        return literal.find_first_of(" \t\n\r\f\v", from) != std::string_view::npos;
    }
    default:
        for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
            if (containsWhiteSpace(child))
                return true;
        }
        return false;
    }
}

// A backslash the author typed before a space: cmark escapes only punctuation, so it
// stays a text node of its own, one source column wide ("\\" escaped is two).
bool isBackslashBeforeSpace(cmark_node *node)
{
    cmark_node *const next = cmark_node_next(node);
    if (cmark_node_get_type(node) != CMARK_NODE_TEXT || std::string_view(cmark_node_get_literal(node)) != "\\" || !next
        || cmark_node_get_type(next) != CMARK_NODE_TEXT || cmark_node_get_start_column(node) != cmark_node_get_end_column(node))
        return false;
    return std::string_view(cmark_node_get_literal(next)).starts_with(' ');
}

// Whether the nodes between two delimiters can form a span without white space; a space
// escaped as "\ " is allowed, and its backslash is collected in `escapes`.
bool isCompact(cmark_node *openNode, cmark_node *closeNode, std::vector<cmark_node *> &escapes)
{
    for (cmark_node *node = cmark_node_next(openNode); node != closeNode; node = cmark_node_next(node)) {
        size_t from = 0;
        if (isBackslashBeforeSpace(node) && cmark_node_next(node) != closeNode) {
            escapes.push_back(node);
            node = cmark_node_next(node);
            from = 1;
        }
        if (containsWhiteSpace(node, from))
            return false;
    }
    return true;
}

void becomeTag(cmark_node *delimiterText, const char *tag)
{
    // Raw inline HTML rather than a wrapping node: cmark lets table cells hold only a
    // fixed list of inline types, and raw HTML is one of them. Nesting stays balanced
    // because every delimiter between a matched pair is dropped from the stack.
    cmark_node_set_type(delimiterText, CMARK_NODE_HTML_INLINE);
    cmark_node_set_literal(delimiterText, tag);
}

delimiter *insertSpan(cmark_syntax_extension *extension, cmark_parser *, cmark_inline_parser *inlineParser, delimiter *opener,
                      delimiter *closer)
{
    const SpanSyntax &syntax = syntaxOf(extension);
    delimiter *const next = closer->next;
    cmark_node *const openNode = opener->inl_text;
    cmark_node *const closeNode = closer->inl_text;

    std::vector<cmark_node *> escapes;
    const bool accepted = cmark_node_next(openNode) != closeNode && (syntax.allowsWhiteSpace || isCompact(openNode, closeNode, escapes));

    if (!accepted) {
        // The closer may still open a later pair ("~a b~c~" gives a literal "~a b" then
        // <sub>c</sub>); the opener is spent.
        cmark_inline_parser_remove_delimiter(inlineParser, opener);
        return next;
    }

    for (cmark_node *backslash : escapes)
        cmark_node_free(backslash);
    becomeTag(openNode, syntax.openTag);
    becomeTag(closeNode, syntax.closeTag);
    for (delimiter *current = closer; current && current != opener;) {
        delimiter *const previous = current->previous;
        cmark_inline_parser_remove_delimiter(inlineParser, current);
        current = previous;
    }
    cmark_inline_parser_remove_delimiter(inlineParser, opener);
    return next;
}

SyntaxExtensionPtr createSpanExtension(const SpanSyntax &syntax)
{
    cmark_syntax_extension *extension = cmark_syntax_extension_new(syntax.name);
    cmark_syntax_extension_set_private(extension, const_cast<SpanSyntax *>(&syntax), nullptr);
    cmark_syntax_extension_set_match_inline_func(extension, matchDelimiter);
    cmark_syntax_extension_set_inline_from_delim_func(extension, insertSpan);
    cmark_llist *characters = cmark_llist_append(cmark_get_default_mem_allocator(), nullptr,
                                                 reinterpret_cast<void *>(static_cast<uintptr_t>(syntax.delimiter)));
    cmark_syntax_extension_set_special_inline_chars(extension, characters);
    // Lets "*" and "_" look through these characters when deciding whether they open or
    // close emphasis, so "*==a==*" nests like "*~~a~~*" does.
    if (syntax.ownsTrigger)
        cmark_syntax_extension_set_emphasis(extension, 1);
    return SyntaxExtensionPtr(extension);
}

} // namespace

void SyntaxExtensionDeleter::operator()(cmark_syntax_extension *extension) const
{
    cmark_syntax_extension_free(cmark_get_default_mem_allocator(), extension);
}

SyntaxExtensionPtr createMarkExtension()
{
    return createSpanExtension(kMark);
}
SyntaxExtensionPtr createSuperscriptExtension()
{
    return createSpanExtension(kSuperscript);
}
SyntaxExtensionPtr createSubscriptExtension()
{
    return createSpanExtension(kSubscript);
}

} // namespace vellumora::ui::markdown
