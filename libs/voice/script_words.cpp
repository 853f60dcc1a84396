/*
 * Turns a Markdown script into the lower-case words a reader says. scriptWords() walks the parsed
 * tree with a WordCollector, which hands the literal of each text node it enters to spokenTokens()
 * and gathers the tokens in document order.
 */
#include "voice/script_words.h"

#include "markdown/parsed_script.h"
#include "markdown/tree_walk.h"

namespace vellumora::voice {
namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('\'');
}

// Collects the words of the text nodes a reader speaks.
struct WordCollector
{
    QStringList words;

    // Returns the node to go down to: null for text and for what is not read aloud, otherwise the
    // first child.
    cmark_node *enter(cmark_node *&node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_CODE:
        case CMARK_NODE_FOOTNOTE_REFERENCE:
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            return nullptr;
        case CMARK_NODE_TEXT:
            words += spokenTokens(QString::fromUtf8(cmark_node_get_literal(node)));
            return nullptr;
        default:
            return cmark_node_first_child(node);
        }
    }
    void leave(cmark_node *) {}
};

} // namespace

QStringList spokenTokens(QStringView text)
{
    QStringList tokens;
    QString word;
    // Quotes are stripped from both ends but kept inside: "'Don't'" gives "don't", and a lone
    // quote gives no token.
    const auto flush = [&] {
        while (word.startsWith(QLatin1Char('\'')))
            word.remove(0, 1);
        while (word.endsWith(QLatin1Char('\'')))
            word.chop(1);
        if (!word.isEmpty())
            tokens.append(word);
        word.clear();
    };
    for (QChar c : text) {
        // The typographer turns apostrophes into right single quotes.
        if (c == QChar(0x2019))
            c = QLatin1Char('\'');
        if (isWordCharacter(c))
            word += c.toLower();
        else
            flush();
    }
    // The last word has no separator after it to end it.
    flush();
    return tokens;
}

QStringList scriptWords(QByteArrayView markdownUtf8, QString *error)
{
    WordCollector collector;
    QString failure;
    const bool parsed = ui::markdown::withParsedScript(
        markdownUtf8, failure, [&](cmark_node *document, cmark_llist *) { ui::markdown::walkTree(document, collector); });
    if (!parsed) {
        if (error)
            *error = failure;
        return {};
    }
    return collector.words;
}

} // namespace vellumora::voice
