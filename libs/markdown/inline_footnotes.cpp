#include "markdown/inline_footnotes.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vellumora::ui::markdown {
namespace {

// Marks the definitions made from inline footnotes.
char inlineDefinitionTag;

// Marks the empty raw HTML node that holds a note's place until the footnotes are
// numbered: raw HTML, because cmark merges text nodes and lets a table cell hold only a
// few inline types.
char placeholderTag;

constexpr std::string_view kNoBreakSpace = "\u00a0";

struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;

struct ParserDeleter
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};

struct Note
{
    cmark_node *placeholder;
    NodePtr reference;
    NodePtr definition;
};

struct State
{
    explicit State(int parserOptions) : options(parserOptions) {}

    int options;
    cmark_node *textOf = nullptr; // the block whose inline text `text` and `brackets` describe
    std::string text;
    std::vector<std::pair<int, int>> brackets; // each '[' with its balancing ']', by position of '['
    std::vector<Note> notes;
};

void freeState(cmark_mem *, void *state)
{
    delete static_cast<State *>(state);
}

// The inline text of the block being parsed. The parser's offset is left where it was.
std::string subjectText(cmark_inline_parser *inlineParser)
{
    const int offset = cmark_inline_parser_get_offset(inlineParser);
    std::string text;
    cmark_inline_parser_set_offset(inlineParser, 0);
    for (unsigned char c; (c = cmark_inline_parser_peek_char(inlineParser)) != 0; cmark_inline_parser_advance_offset(inlineParser))
        text += char(c);
    cmark_inline_parser_set_offset(inlineParser, offset);
    return text;
}

// Where each code span that starts at a run of backticks ends: at the next run of the
// same length. One pass with a cursor per run length, so no run is searched for twice.
std::unordered_map<size_t, size_t> codeSpans(std::string_view text)
{
    std::vector<std::pair<size_t, size_t>> runs; // start, length
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\\') {
            i += 2;
            continue;
        }
        if (text[i] != '`') {
            ++i;
            continue;
        }
        const size_t begin = i;
        while (i < text.size() && text[i] == '`')
            ++i;
        runs.emplace_back(begin, i - begin);
    }
    std::unordered_map<size_t, size_t> spans; // start of the opening run -> end of the closing one
    std::unordered_map<size_t, size_t> open; // run length -> index of the run waiting to open
    for (size_t k = 0; k < runs.size(); ++k) {
        const auto [begin, length] = runs[k];
        if (const auto waiting = open.find(length); waiting != open.end()) {
            spans.emplace(runs[waiting->second].first, begin + length);
            open.erase(waiting);
        } else {
            open.emplace(length, k);
        }
    }
    return spans;
}

// Pairs every '[' with the ']' that balances it, once per block, so that a paragraph full
// of "^[" is not scanned again for each of them. Escaped brackets and those inside code
// spans do not count.
std::vector<std::pair<int, int>> balancedBrackets(std::string_view text)
{
    const std::unordered_map<size_t, size_t> spans = codeSpans(text);
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> open;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (const auto span = spans.find(i); span != spans.end()) {
            i = span->second - 1;
        } else if (text[i] == '[') {
            open.push_back(int(i));
        } else if (text[i] == ']' && !open.empty()) {
            pairs.emplace_back(open.back(), int(i));
            open.pop_back();
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// The note's text read as the content of a footnote definition of its own, cited once
// so that cmark keeps it. The no-break space in front keeps its first characters from
// starting a block ("# ", "- ", "> ") and reads as white space before them, as the start
// of a text does.
std::pair<NodePtr, NodePtr> parseNote(cmark_syntax_extension *self, cmark_parser *parser, int options, const std::string &label,
                                      std::string_view text)
{
    const std::unique_ptr<cmark_parser, ParserDeleter> noteParser(cmark_parser_new(options));
    for (cmark_llist *item = cmark_parser_get_syntax_extensions(parser); item; item = item->next) {
        auto *extension = static_cast<cmark_syntax_extension *>(item->data);
        if (extension != self)
            cmark_parser_attach_syntax_extension(noteParser.get(), extension);
    }
    std::string source = "x[^" + label + "]\n\n[^" + label + "]: ";
    source += kNoBreakSpace;
    source += text;
    source += '\n';
    cmark_parser_feed(noteParser.get(), source.data(), source.size());
    const NodePtr document(cmark_parser_finish(noteParser.get()));
    // Parsing ends by taking the extensions' characters out of cmark's one table of
    // characters that stop the inline scanner, the script's own among them.
    cmark_manage_extensions_special_characters(parser, 1);
    if (!document)
        return {};

    cmark_node *citing = cmark_node_first_child(document.get());
    cmark_node *definition = cmark_node_last_child(document.get());
    cmark_node *x = citing ? cmark_node_first_child(citing) : nullptr;
    cmark_node *reference = x ? cmark_node_next(x) : nullptr;
    cmark_node *paragraph = definition ? cmark_node_first_child(definition) : nullptr;
    if (!reference || cmark_node_get_type(reference) != CMARK_NODE_FOOTNOTE_REFERENCE
        || cmark_node_get_type(definition) != CMARK_NODE_FOOTNOTE_DEFINITION || !paragraph
        || cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH || cmark_node_next(paragraph))
        return {};

    if (cmark_node *first = cmark_node_first_child(paragraph); first && cmark_node_get_type(first) == CMARK_NODE_TEXT) {
        const std::string_view literal = cmark_node_get_literal(first);
        if (literal == kNoBreakSpace)
            cmark_node_free(first);
        else if (literal.starts_with(kNoBreakSpace))
            cmark_node_set_literal(first, std::string(literal.substr(kNoBreakSpace.size())).c_str());
    }
    cmark_node_unlink(reference);
    cmark_node_unlink(definition);
    cmark_node_set_user_data(definition, &inlineDefinitionTag);
    return {NodePtr(reference), NodePtr(definition)};
}

cmark_node *matchInlineFootnote(cmark_syntax_extension *self, cmark_parser *parser, cmark_node *parent, unsigned char character,
                                cmark_inline_parser *inlineParser)
{
    if (character != '^')
        return nullptr;
    State &state = *static_cast<State *>(cmark_syntax_extension_get_private(self));
    const int start = cmark_inline_parser_get_offset(inlineParser);
    cmark_inline_parser_set_offset(inlineParser, start + 1);
    const bool bracket = cmark_inline_parser_peek_char(inlineParser) == '[';
    cmark_inline_parser_set_offset(inlineParser, start);
    if (!bracket)
        return nullptr;

    if (state.textOf != parent) {
        state.textOf = parent;
        state.text = subjectText(inlineParser);
        state.brackets = balancedBrackets(state.text);
    }
    const auto pair = std::lower_bound(state.brackets.begin(), state.brackets.end(), std::pair(start + 1, 0));
    if (pair == state.brackets.end() || pair->first != start + 1)
        return nullptr;

    const std::string_view text = std::string_view(state.text).substr(size_t(pair->first + 1), size_t(pair->second - pair->first - 1));
    const std::string label = "inline-" + std::to_string(state.notes.size() + 1);
    auto [reference, definition] = parseNote(self, parser, state.options, label, text);
    if (!reference)
        return nullptr;

    cmark_node *placeholder = cmark_node_new(CMARK_NODE_HTML_INLINE);
    cmark_node_set_literal(placeholder, "");
    cmark_node_set_user_data(placeholder, &placeholderTag);
    state.notes.push_back({placeholder, std::move(reference), std::move(definition)});
    cmark_inline_parser_set_offset(inlineParser, pair->second + 1);
    return placeholder;
}

// cmark has numbered and gathered the "[^label]" footnotes by now; the inline notes join
// them: every citation is numbered again in reading order (the text, then the notes in
// their new order, for citations inside notes), and the definitions are put in that order.
class Numbering
{
public:
    Numbering(cmark_node *document, State &state) : m_document(document), m_state(state) {}

    void run()
    {
        placeNotes();
        if (m_inlineDefinitions.empty())
            return;
        for (cmark_node *node = cmark_node_first_child(m_document); node; node = cmark_node_next(node)) {
            if (cmark_node_get_type(node) == CMARK_NODE_FOOTNOTE_DEFINITION)
                m_gathered.push_back(node);
        }
        for (cmark_node *node = cmark_node_first_child(m_document); node; node = cmark_node_next(node)) {
            if (cmark_node_get_type(node) != CMARK_NODE_FOOTNOTE_DEFINITION)
                numberCitationsIn(node);
        }
        size_t numbered = 0;
        const auto numberNotes = [&] {
            for (; numbered < m_order.size(); ++numbered)
                numberCitationsIn(m_order[numbered]);
        };
        numberNotes();
        // Definitions cited only from definitions nobody cites come last.
        for (cmark_node *definition : m_gathered) {
            if (m_numbers.emplace(definition, int(m_order.size()) + 1).second) {
                m_order.push_back(definition);
                numberNotes();
            }
        }
        for (auto &[reference, definition] : m_inlineDefinitions) {
            if (!m_numbers.contains(definition))
                cmark_node_free(definition);
        }
        for (cmark_node *definition : m_order) {
            cmark_node_unlink(definition);
            cmark_node_append_child(m_document, definition);
        }
    }

private:
    void placeNotes()
    {
        std::unordered_map<cmark_node *, Note *> byPlaceholder;
        for (Note &note : m_state.notes)
            byPlaceholder.emplace(note.placeholder, &note);
        std::vector<cmark_node *> placeholders;
        cmark_iter *iter = cmark_iter_new(m_document);
        for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            cmark_node *node = cmark_iter_get_node(iter);
            if (event == CMARK_EVENT_ENTER && cmark_node_get_user_data(node) == &placeholderTag)
                placeholders.push_back(node);
        }
        cmark_iter_free(iter);
        for (cmark_node *placeholder : placeholders) {
            const auto found = byPlaceholder.find(placeholder);
            if (found == byPlaceholder.end())
                continue;
            Note &note = *found->second;
            cmark_node *reference = note.reference.release();
            cmark_node_insert_before(placeholder, reference);
            cmark_node_free(placeholder);
            note.placeholder = nullptr;
            m_inlineDefinitions.emplace(reference, note.definition.release());
        }
    }

    cmark_node *definitionOf(cmark_node *reference) const
    {
        if (const auto found = m_inlineDefinitions.find(reference); found != m_inlineDefinitions.end())
            return found->second;
        const long number = std::strtol(cmark_node_get_literal(reference), nullptr, 10);
        return number >= 1 && size_t(number) <= m_gathered.size() ? m_gathered[size_t(number - 1)] : nullptr;
    }

    void numberCitationsIn(cmark_node *root)
    {
        std::vector<cmark_node *> references;
        cmark_iter *iter = cmark_iter_new(root);
        for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            cmark_node *node = cmark_iter_get_node(iter);
            if (event == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_FOOTNOTE_REFERENCE)
                references.push_back(node);
        }
        cmark_iter_free(iter);
        for (cmark_node *reference : references) {
            cmark_node *definition = definitionOf(reference);
            if (!definition)
                continue;
            auto [entry, added] = m_numbers.emplace(definition, int(m_order.size()) + 1);
            if (added)
                m_order.push_back(definition);
            cmark_node_set_literal(reference, std::to_string(entry->second).c_str());
        }
    }

    cmark_node *const m_document;
    State &m_state;
    std::unordered_map<cmark_node *, cmark_node *> m_inlineDefinitions; // reference -> its note's definition
    std::vector<cmark_node *> m_gathered; // cmark's definitions, in cmark's order
    std::vector<cmark_node *> m_order; // every definition, in its new order
    std::unordered_map<cmark_node *, int> m_numbers;
};

cmark_node *numberFootnotes(cmark_syntax_extension *self, cmark_parser *, cmark_node *root)
{
    State &state = *static_cast<State *>(cmark_syntax_extension_get_private(self));
    Numbering(root, state).run();
    state.notes.clear();
    return root;
}

} // namespace

bool isInlineFootnote(cmark_node *definition)
{
    return cmark_node_get_user_data(definition) == &inlineDefinitionTag;
}

SyntaxExtensionPtr createInlineFootnoteExtension(int options)
{
    cmark_syntax_extension *extension = cmark_syntax_extension_new("vellumora_inline_footnote");
    cmark_syntax_extension_set_private(extension, new State(options), freeState);
    cmark_syntax_extension_set_match_inline_func(extension, matchInlineFootnote);
    cmark_syntax_extension_set_postprocess_func(extension, numberFootnotes);
    cmark_llist *characters = cmark_llist_append(cmark_get_default_mem_allocator(), nullptr, reinterpret_cast<void *>(uintptr_t('^')));
    cmark_syntax_extension_set_special_inline_chars(extension, characters);
    return SyntaxExtensionPtr(extension);
}

} // namespace vellumora::ui::markdown
