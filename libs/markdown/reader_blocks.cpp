/*
 * Flattens a parsed script into a JSON array of blocks, each with a kind and runs of equally
 * styled text, plus depth, quote and marker where they apply. A tree walk drives BlockBuilder:
 * enter opens blocks and raises style counts, leave lowers the counts and closes the blocks. Text
 * goes into the block opened last, under the styles in force at that moment. Nesting is not kept
 * as a tree; lists and quotes survive as a depth number. Raw HTML is read separately, by tag name
 * for inline tags and as plain text for whole blocks.
 */
#include "markdown/reader_blocks.h"

#include "markdown/parsed_script.h"
#include "markdown/tree_walk.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace vellumora::ui {
namespace {

// Each value is an index into kStyleNames and the count arrays as well as a bit number in
// Run::styles, so the names must stay in this order and StyleCount must stay last.
enum Style { Strong, Emphasis, Code, Deleted, Marked, Superscript, Subscript, StyleCount };
constexpr std::array<const char *, StyleCount> kStyleNames{"strong", "em", "code", "del", "mark", "sup", "sub"};

// The inline tags of raw HTML that style text on the display.
int styleOfTag(const QString &name)
{
    // The comparison is exact, so the name has to arrive in lower case, as applyTag passes it.
    static const std::pair<const char *, Style> kTags[] = {
        {"b", Strong},    {"strong", Strong},   {"i", Emphasis},    {"em", Emphasis}, {"s", Deleted}, {"del", Deleted}, {"strike", Deleted},
        {"mark", Marked}, {"sup", Superscript}, {"sub", Subscript}, {"code", Code},   {"kbd", Code},  {"tt", Code},
    };
    for (const auto &[tag, style] : kTags) {
        if (name == QLatin1String(tag))
            return style;
    }
    return -1;
}

// Works in a single pass, so decoded text is not decoded again: "&amp;lt;" becomes "&lt;" and not
// "<". An entity that is unknown or out of range stays as written.
QString decodeEntities(const QString &text)
{
    static const QRegularExpression entity(QStringLiteral("&(#[xX][0-9a-fA-F]{1,6}|#[0-9]{1,7}|[a-zA-Z]+);"));
    static const std::pair<const char *, const char *> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\u00a0"},
    };
    QString decoded;
    qsizetype last = 0;
    for (const QRegularExpressionMatch &match : entity.globalMatch(text)) {
        decoded += QStringView(text).mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString name = match.captured(1);
        QString replacement = match.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
            bool ok = false;
            const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Zero, surrogates and values above the Unicode range are no characters, so "&#0;" and
            // "&#xD800;" stay as they are. "&#x41;" passes with 65 and becomes "A".
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t character = code;
                replacement = QString::fromUcs4(&character, 1);
            }
        } else {
            for (const auto &[entityName, character] : kNamed) {
                if (name == QLatin1String(entityName))
                    replacement = QString::fromUtf8(character);
            }
        }
        decoded += replacement;
    }
    decoded += QStringView(text).mid(last);
    return decoded;
}

// What the display shows of a raw HTML block: its text, without tags, comments, scripts or styles.
QString textOfHtml(const QString &html)
{
    // Hidden elements go first and with their content, since the tag pattern below would remove
    // only the tags and leave a script's code as text. The back-reference makes "<style" end at
    // "</style>" and not at "</script>".
    static const QRegularExpression hidden(QStringLiteral("<!--.*?-->|<(script|style)\\b.*?</\\1\\s*>"),
                                           QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.remove(hidden);
    // White space collapses before <br> becomes a line feed; the other way round, that line feed
    // would be turned into a space too.
    text.replace(space, QStringLiteral(" "));
    text.replace(lineBreak, QStringLiteral("\n"));
    text.remove(tag);
    // Entities are decoded after the tags are gone, so "&lt;b&gt;" ends up as the visible text
    // "<b>" instead of being removed as a tag.
    return decodeEntities(text).trimmed();
}

// Holds the state of one walk. At most one block is open at a time, and m_kind is empty while none
// is.
class BlockBuilder
{
public:
    QJsonArray blocks;

    // Returns the first child to go on with, or null when the node is dealt with here and has
    // nothing below it to visit.
    cmark_node *enter(cmark_node *&node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_BLOCK_QUOTE:
            ++m_quoteDepth;
            break;
        case CMARK_NODE_LIST:
            m_lists.push_back({cmark_node_get_list_type(node) == CMARK_ORDERED_LIST, cmark_node_get_list_start(node)});
            break;
        case CMARK_NODE_ITEM:
            if (!m_lists.empty()) {
                List &list = m_lists.back();
                // A list that starts at 3 gives its items "3.", "4." and so on. The marker waits
                // in m_marker until finish() puts it on the item's first block that is kept.
                m_marker = list.ordered ? QString::number(list.next++) + QLatin1Char('.') : QStringLiteral("•");
            }
            break;
        case CMARK_NODE_PARAGRAPH:
            begin(QStringLiteral("p"));
            break;
        case CMARK_NODE_CODE_BLOCK: {
            begin(QStringLiteral("pre"));
            QString code = QString::fromUtf8(cmark_node_get_literal(node));
            // The literal of a code block ends with a line feed that would show as an empty last
            // line.
            if (code.endsWith(QLatin1Char('\n')))
                code.chop(1);
            append(code);
            finish();
            return nullptr;
        }
        case CMARK_NODE_HTML_BLOCK:
            begin(QStringLiteral("p"));
            append(textOfHtml(QString::fromUtf8(cmark_node_get_literal(node))));
            finish();
            return nullptr;
        case CMARK_NODE_THEMATIC_BREAK:
            begin(QStringLiteral("hr"));
            finish();
            return nullptr;
        case CMARK_NODE_TEXT:
            append(QString::fromUtf8(cmark_node_get_literal(node)));
            return nullptr;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            append(QStringLiteral("\n"));
            return nullptr;
        case CMARK_NODE_CODE:
            // A code span has no children, so its count is raised and lowered around its own text
            // here and leave() has nothing to undo.
            ++m_styles[Code];
            append(QString::fromUtf8(cmark_node_get_literal(node)));
            --m_styles[Code];
            return nullptr;
        case CMARK_NODE_HTML_INLINE:
            applyTag(QString::fromUtf8(cmark_node_get_literal(node)));
            return nullptr;
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            ++m_styles[Superscript];
            if (const char *label = cmark_node_get_literal(node))
                append(QString::fromUtf8(label));
            --m_styles[Superscript];
            return nullptr;
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            // Without a label there is no marker at all, rather than a lone ".".
            if (const char *label = cmark_node_get_literal(node))
                m_marker = QString::fromUtf8(label) + QLatin1Char('.');
            break;
        case CMARK_NODE_EMPH:
            ++m_styles[Emphasis];
            break;
        case CMARK_NODE_STRONG:
            ++m_styles[Strong];
            break;
        case CMARK_NODE_CUSTOM_INLINE:
            if (const int level = anchoredHeadingLevel(node))
                begin(QStringLiteral("h%1").arg(level));
            break;
        default:
            enterExtension(node);
            break;
        }
        return cmark_node_first_child(node);
    }

    void leave(cmark_node *node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_BLOCK_QUOTE:
            --m_quoteDepth;
            break;
        case CMARK_NODE_LIST:
            m_lists.pop_back();
            break;
        case CMARK_NODE_ITEM:
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            // A marker no block has taken is dropped here, so that it cannot land on a block after
            // the item or footnote.
            m_marker.clear();
            break;
        case CMARK_NODE_PARAGRAPH:
            finish();
            break;
        case CMARK_NODE_CUSTOM_INLINE:
            // The same test as in enter(), so each begin() for a heading is matched by one
            // finish().
            if (anchoredHeadingLevel(node))
                finish();
            break;
        case CMARK_NODE_EMPH:
            --m_styles[Emphasis];
            break;
        case CMARK_NODE_STRONG:
            --m_styles[Strong];
            break;
        default:
            if (isExtension(node, "strikethrough"))
                --m_styles[Deleted];
            else if (isExtension(node, "table_header") || isExtension(node, "table_row"))
                finish();
            break;
        }
    }

private:
    struct List
    {
        bool ordered = false;
        int next = 1;
    };
    struct Run
    {
        QString text;
        unsigned styles = 0; // a bit per Style
    };

    // The display pass turns a heading into a custom inline that writes its tags ("<h2 id=…>").
    static int anchoredHeadingLevel(cmark_node *node)
    {
        // The checks run left to right and stop at the first mismatch, so a short string is not
        // read past its end. "<h2 id=…>" gives 2, while "<hr>" fails because 'r' is above '6'.
        const char *open = cmark_node_get_on_enter(node);
        if (!open || std::strncmp(open, "<h", 2) != 0 || open[2] < '1' || open[2] > '6' || (open[3] != ' ' && open[3] != '>'))
            return 0;
        return open[2] - '0';
    }

    static bool isExtension(cmark_node *node, const char *name) { return std::strcmp(cmark_node_get_type_string(node), name) == 0; }

    // Node types of extensions get their numbers at run time and cannot be case labels, so they
    // are told apart by type name. A table row becomes one paragraph block.
    void enterExtension(cmark_node *node)
    {
        if (isExtension(node, "strikethrough")) {
            ++m_styles[Deleted];
        } else if (isExtension(node, "table_header") || isExtension(node, "table_row")) {
            begin(QStringLiteral("p"));
            m_cellsInRow = 0;
        } else if (isExtension(node, "table_cell")) {
            // Counts empty cells too, so the separator stands before every cell but the first:
            // cells a, b and c read "a · b · c".
            if (m_cellsInRow++ > 0) {
                const std::array<int, StyleCount> styles = std::exchange(m_styles, {});
                append(QStringLiteral(" · "));
                m_styles = styles;
            }
        }
    }

    void applyTag(const QString &literal)
    {
        static const QRegularExpression pattern(QStringLiteral("^<\\s*(/?)\\s*([a-zA-Z][a-zA-Z0-9]*)"));
        const QRegularExpressionMatch match = pattern.match(literal);
        if (!match.hasMatch())
            return;
        const QString name = match.captured(2).toLower();
        // The slash is not looked at here, so "</br>" breaks the line as well.
        if (name == QLatin1String("br")) {
            append(QStringLiteral("\n"));
            return;
        }
        const int style = styleOfTag(name);
        if (style < 0 || literal.endsWith(QLatin1String("/>")))
            return;
        int &count = m_rawStyles[size_t(style)];
        // Counting keeps nested tags of one style right: in "<b><strong>x</strong>y</b>" the count
        // goes 1, 2, 1, 0 and y is still strong. It stops at zero, so a stray "</b>" does not
        // cancel a later "<b>".
        count = match.captured(1).isEmpty() ? count + 1 : std::max(0, count - 1);
    }

    // Starts a block and discards the runs of the last one. m_styles is left alone because enter()
    // and leave() keep it balanced, while raw tags may never be closed.
    void begin(const QString &kind)
    {
        m_kind = kind;
        m_runs.clear();
        // Raw tags left open end with their block, as on the display.
        m_rawStyles = {};
    }

    void append(const QString &text)
    {
        // Text outside an open block is dropped.
        if (text.isEmpty() || m_kind.isEmpty())
            return;
        unsigned styles = 0;
        for (size_t style = 0; style < StyleCount; ++style) {
            // Markdown and raw tags add up to one bit: strong from Markdown with emphasis from a
            // raw <i> gives 1 | 2 = 3.
            if (m_styles[style] + m_rawStyles[style] > 0)
                styles |= 1u << style;
        }
        // Neighbouring text in the same styles joins the last run, so a new run begins only where
        // the styles change.
        if (!m_runs.empty() && m_runs.back().styles == styles)
            m_runs.back().text += text;
        else
            m_runs.push_back({text, styles});
    }

    QJsonArray runs() const
    {
        QJsonArray runs;
        for (const Run &run : m_runs) {
            QJsonObject object{{QStringLiteral("text"), run.text}};
            QJsonArray styles;
            for (size_t style = 0; style < StyleCount; ++style) {
                if (run.styles & (1u << style))
                    styles.append(QLatin1String(kStyleNames[style]));
            }
            // Plain text carries no "styles" key at all.
            if (!styles.isEmpty())
                object.insert(QStringLiteral("styles"), styles);
            runs.append(object);
        }
        return runs;
    }

    // Closes the open block and adds it to the result, or does nothing when none is open. A block
    // of nothing but white space is left out, except a rule, which has no text by nature.
    void finish()
    {
        if (m_kind.isEmpty())
            return;
        const bool empty = std::all_of(m_runs.begin(), m_runs.end(), [](const Run &run) { return run.text.trimmed().isEmpty(); });
        if (!empty || m_kind == QLatin1String("hr")) {
            QJsonObject block{{QStringLiteral("kind"), m_kind}, {QStringLiteral("runs"), runs()}};
            // Lists and quotes count alike: an item two lists deep inside one quote has depth 3.
            const int depth = int(m_lists.size()) + m_quoteDepth;
            if (depth > 0)
                block.insert(QStringLiteral("depth"), depth);
            if (m_quoteDepth > 0)
                block.insert(QStringLiteral("quote"), true);
            if (!m_marker.isEmpty())
                block.insert(QStringLiteral("marker"), std::exchange(m_marker, QString()));
            blocks.append(block);
        }
        m_kind.clear();
    }

    std::vector<List> m_lists;
    int m_quoteDepth = 0;
    std::array<int, StyleCount> m_styles{};
    std::array<int, StyleCount> m_rawStyles{};
    int m_cellsInRow = 0;
    QString m_marker;
    QString m_kind;
    std::vector<Run> m_runs;
};

} // namespace

QJsonArray readerBlocks(const QString &script, QString *error)
{
    BlockBuilder builder;
    QString failure;
    // The returned bool is not needed, since a false result comes with a non-empty failure text.
    // The builder copies the text it takes, so its blocks stay valid after the tree is freed.
    markdown::withParsedScript(script.toUtf8(), failure,
                               [&builder](cmark_node *document, cmark_llist *) { markdown::walkTree(document, builder); });
    if (error)
        *error = failure;
    return failure.isEmpty() ? builder.blocks : QJsonArray();
}

} // namespace vellumora::ui
