/*
 * Cuts display HTML into blocks and pieces and rewrites them for Qt's rich text, by scanning
 * characters and tags without building a tree. splitTopLevelBlocks() finds block ends by counting
 * open elements, and splitLongBlock() cuts one block further with a BlockCutter, which tracks open
 * elements by name. adaptForRichText() replaces markup that rich text shows badly, and
 * decorationOf() reads the kind of block off its first tag. Strings go in and new strings come
 * out; between calls only constant name sets and compiled patterns are kept.
 */
#include "prompter/html_blocks.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

namespace vellumora::ui {
namespace {
// These elements have no end tag, so counting one as open would leave the nesting too deep for
// everything after it. The name is lowered here because splitTopLevelBlocks() passes it as
// written.
bool isVoidElement(QStringView name)
{
    static const QSet<QString> voids
        = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"};
    return voids.contains(name.toString().toLower());
}

// Compares the exact start of the block, so a spacer must have its class as first attribute, in
// double quotes.
bool isSpacer(const QString &block)
{
    return block.startsWith(QLatin1String("<div class=\"teleprompter-padding-"));
}

// Expects a lower-case name, as readTag() delivers it. The end of such an element is a place where
// BlockCutter may cut without breaking a line of text.
bool isBlockElement(const QString &name)
{
    static const QSet<QString> blocks
        = {"address", "article", "aside",   "blockquote", "dd",    "details", "div",    "dl", "dt", "figure", "footer",
           "h1",      "h2",      "h3",      "h4",         "h5",    "h6",      "header", "hr", "li", "nav",    "ol",
           "p",       "pre",     "section", "table",      "tbody", "tfoot",   "thead",  "tr", "ul"};
    return blocks.contains(name);
}

// Elements whose text is not markup to cut: a cut inside would show their insides.
bool isRawTextElement(const QString &name)
{
    return name == QLatin1String("script") || name == QLatin1String("style") || name == QLatin1String("textarea");
}

struct Tag
{
    qsizetype end = 0; // one past the '>'
    QString name; // lower case; empty for comments and declarations
    bool closing = false;
    bool opens = false; // a start tag that needs an end tag
};

// The tag that starts at `at`, or nothing when the '<' there is text.
std::optional<Tag> readTag(const QString &html, qsizetype at)
{
    if (html.mid(at, 4) == QLatin1String("<!--")) {
        // A comment that is never closed reaches to the end of the text.
        const qsizetype end = html.indexOf(QLatin1String("-->"), at + 4);
        return Tag{end < 0 ? html.size() : end + 3, {}, false, false};
    }
    const qsizetype end = html.indexOf(QLatin1Char('>'), at);
    if (end < 0 || at + 1 >= html.size())
        return std::nullopt;
    const QChar next = html.at(at + 1);
    if (next == QLatin1Char('!') || next == QLatin1Char('?'))
        return Tag{end + 1, {}, false, false};
    const bool closing = next == QLatin1Char('/');
    const qsizetype nameStart = at + (closing ? 2 : 1);
    qsizetype nameEnd = nameStart;
    while (nameEnd < end && (html.at(nameEnd).isLetterOrNumber() || html.at(nameEnd) == QLatin1Char('-')))
        ++nameEnd;
    // In "3 < 4 > 2" a space follows the '<', so no name is found and the '<' counts as text.
    if (nameEnd == nameStart)
        return std::nullopt;
    Tag tag{end + 1, html.mid(nameStart, nameEnd - nameStart).toLower(), closing, false};
    tag.opens = !closing && html.at(end - 1) != QLatin1Char('/') && !isVoidElement(tag.name);
    return tag;
}

// Qt's rich text numbers each list from 1: an ordered list cut into pieces would start
// again in every piece. Its items carry their numbers as text instead.
QString numberOrderedItemsAsText(const QString &block)
{
    // Nine digits at most, so toInt() cannot overflow. A start="5" captures 5.
    static const QRegularExpression startAttribute(QStringLiteral("\\bstart\\s*=\\s*[\"']?(\\d{1,9})"),
                                                   QRegularExpression::CaseInsensitiveOption);
    struct Open
    {
        QString name;
        int next = 1; // an ordered list's next number
    };
    // The elements open at the scan position, innermost last.
    std::vector<Open> open;
    QString result;
    // Everything in the block before this offset is already in the result, so unchanged stretches
    // are copied in one go.
    qsizetype copied = 0;
    // An item's number waits for the item's first content, so that it lands inside a leading
    // paragraph: <li><p>One becomes <li><p>1. One. Written before the <p>, it would stand on a
    // line of its own.
    bool numberPending = false;
    int pendingNumber = 0;
    auto insertNumber = [&](qsizetype at) {
        result += QStringView(block).sliced(copied, at - copied);
        result += QString::number(pendingNumber) + QStringLiteral(". ");
        copied = at;
        numberPending = false;
    };
    for (qsizetype i = 0; i < block.size(); ++i) {
        if (block.at(i) != QLatin1Char('<')) {
            if (numberPending && !block.at(i).isSpace())
                insertNumber(i);
            continue;
        }
        const std::optional<Tag> tag = readTag(block, i);
        if (!tag) {
            if (numberPending)
                insertNumber(i);
            continue;
        }
        // Any tag but an opening <p> gets the number in front of it: <li><b>One becomes <li>1.
        // <b>One, and an empty item still shows its number before </li>.
        if (numberPending && !(tag->opens && tag->name == QLatin1String("p")))
            insertNumber(i);
        if (tag->closing) {
            // An end tag closes the innermost open element of its name together with everything
            // left open inside it. The base() of the iterator after the match points at the match
            // itself, so the erase includes it. A stray end tag finds no match and changes
            // nothing.
            const auto match = std::find_if(open.rbegin(), open.rend(), [&](const Open &e) { return e.name == tag->name; });
            if (match != open.rend())
                open.erase(std::next(match).base(), open.end());
        } else if (tag->name == QLatin1String("ol") && tag->opens) {
            // The start number is read from this tag alone, before the whole tag is replaced by
            // one that draws no markers.
            const QRegularExpressionMatch start = startAttribute.match(QStringView(block).sliced(i, tag->end - i));
            result += QStringView(block).sliced(copied, i - copied);
            result += QStringLiteral("<ol style=\"list-style-type: none;\">");
            copied = tag->end;
            open.push_back({tag->name, start.hasMatch() ? start.captured(1).toInt() : 1});
        } else if (tag->opens) {
            // Only an item directly inside an ordered list takes a number. In a bullet list nested
            // in an ordered one the innermost element is the ul, so the outer count stands still.
            if (tag->name == QLatin1String("li") && !open.empty() && open.back().name == QLatin1String("ol")) {
                numberPending = true;
                pendingNumber = open.back().next++;
            }
            open.push_back({tag->name});
        }
        if (numberPending && tag->opens && tag->name == QLatin1String("p")) {
            result += QStringView(block).sliced(copied, tag->end - copied);
            copied = tag->end;
        }
        // The loop's own increment then lands on the first character after the tag.
        i = tag->end - 1;
    }
    // The block ended right after an item's start tag, with no content to trigger the number.
    if (numberPending)
        insertNumber(block.size());
    result += QStringView(block).sliced(copied);
    return result;
}

// Past this many open elements a piece would repeat too much markup to be worth cutting.
constexpr size_t kMaxReopenedElements = 64;

// Walks the block once and writes a piece whenever a cut is made. onTag() and onText() report
// places to offer(), which cuts at good ones and remembers the first lesser one; pressOn() forces
// a cut when the piece has grown too long. The block is held by reference and must outlive the
// cutter.
class BlockCutter
{
public:
    // With a limit of zero or less, even an empty piece would count as long enough to cut.
    BlockCutter(const QString &block, qsizetype maxChars) : m_block(block), m_maxChars(std::max<qsizetype>(maxChars, 1)) {}

    QStringList run()
    {
        const QString &b = m_block;
        qsizetype entityStart = -1;
        for (qsizetype i = 0; i < b.size();) {
            const QChar c = b.at(i);
            if (c == QLatin1Char('<')) {
                entityStart = -1;
                if (const std::optional<Tag> tag = readTag(b, i)) {
                    onTag(i, *tag);
                    i = tag->end;
                    continue;
                }
            }
            if (c == QLatin1Char('&'))
                entityStart = i;
            else if (c == QLatin1Char(';') || c.isSpace() || i - entityStart > 32)
                entityStart = -1;
            onText(i, entityStart >= 0 && entityStart < i);
            ++i;
        }
        finish();
        return m_pieces;
    }

private:
    // Holds its own copy of the open elements, because a remembered place may be used only after
    // the scan has opened or closed others.
    struct Cut
    {
        qsizetype at = 0; // where the piece ends
        qsizetype resume = 0; // where the next one starts: what lies between is dropped
        std::vector<std::pair<QString, QString>> open; // name and start tag of each open element
    };

    // With nothing open a cut is refused, so text outside any element stays whole, as does what
    // lies inside a script, style or textarea.
    bool canCut() const
    {
        return !m_open.empty() && m_open.size() <= kMaxReopenedElements
               && std::none_of(m_open.begin(), m_open.end(), [](const auto &e) { return isRawTextElement(e.first); });
    }
    bool inItem() const
    {
        return std::any_of(m_open.begin(), m_open.end(), [](const auto &e) { return e.first == QLatin1String("li"); });
    }
    bool inPre() const
    {
        return std::any_of(m_open.begin(), m_open.end(), [](const auto &e) { return e.first == QLatin1String("pre"); });
    }
    // The length a piece would have if it ended here, with the repeated start tags but without the
    // end tags still to be added. With a prefix of 3 characters and a piece starting at 100,
    // position 150 gives 53.
    qsizetype length(qsizetype at) const { return m_prefix.size() + at - m_pieceStart; }

    // A good place to cut, once the piece is long enough. Inside a list item a new piece
    // would show the item's marker again, so such places wait for a better one.
    void offer(qsizetype at, qsizetype resume, bool preferred)
    {
        if (!canCut() || length(at) < m_maxChars)
            return;
        if (preferred && !inItem()) {
            cut({at, resume, m_open});
            return;
        }
        // Only the first such place is kept, the one nearest the wanted length.
        if (!m_fallback)
            m_fallback = Cut{at, resume, m_open};
    }

    // Past one and a half times the length the best place found is taken; past twice, any.
    void pressOn(qsizetype at, bool insideCharacter)
    {
        if (!canCut())
            return;
        // With a limit of 100, a space passed at length 100 is remembered and used once the piece
        // reaches 150. If no place was found by 200, the cut falls right there.
        const qsizetype l = length(at);
        // This cut lies behind the scan position. The text scanned since then belongs to the next
        // piece, and its places are not offered again.
        if (m_fallback && l >= m_maxChars * 3 / 2)
            cut(*m_fallback);
        else if (!m_fallback && l >= m_maxChars * 2 && !insideCharacter)
            cut({at, at, m_open});
    }

    void onTag(qsizetype at, const Tag &tag)
    {
        if (tag.name == QLatin1String("br"))
            offer(at, tag.end, true);
        if (tag.closing) {
            const auto match = std::find_if(m_open.rbegin(), m_open.rend(), [&](const auto &e) { return e.first == tag.name; });
            if (match == m_open.rend())
                return;
            // The stack is updated before the place is offered. After </li> the item is no longer
            // open, so the cut counts as outside it and the next piece does not reopen it.
            m_open.erase(std::next(match).base(), m_open.end());
        } else if (tag.opens) {
            m_open.emplace_back(tag.name, m_block.mid(at, tag.end - at));
        }
        // A rule has no end tag, so its single tag marks the boundary.
        if ((tag.closing || tag.name == QLatin1String("hr")) && isBlockElement(tag.name))
            offer(tag.end, tag.end, true);
        else
            pressOn(tag.end, false);
    }

    void onText(qsizetype at, bool insideEntity)
    {
        const QChar c = m_block.at(at);
        // In preformatted text only a line end is offered, since a cut at a space would show as a
        // line break inside a line of code. The line feed itself is dropped, because the new piece
        // starts a new line anyway.
        if (inPre()) {
            if (c == QLatin1Char('\n'))
                offer(at, at + 1, true);
        } else if (c.isSpace()) {
            offer(at, at + 1, false);
        }
        // A cut before a low surrogate would split a character that takes two UTF-16 units.
        pressOn(at, insideEntity || c.isLowSurrogate());
    }

    // Closes the open elements innermost first and repeats their start tags, attributes included,
    // in front of the next piece. Cut at its space, <p><b>one two</b></p> gives <p><b>one</b></p>
    // and <p><b>two</b></p>.
    void cut(const Cut &cut)
    {
        QString piece = m_prefix;
        piece += QStringView(m_block).sliced(m_pieceStart, cut.at - m_pieceStart);
        for (auto it = cut.open.rbegin(); it != cut.open.rend(); ++it)
            piece += QStringLiteral("</") + it->first + QLatin1Char('>');
        m_pieces.append(piece);
        m_prefix.clear();
        for (const auto &element : cut.open)
            m_prefix += element.second;
        m_pieceStart = cut.resume;
        // This must stay the last step: the argument may be the remembered place itself, which the
        // reset destroys.
        m_fallback.reset();
    }

    // Writes what follows the last cut. If that is only </b></p>, it is dropped, since a piece
    // made of it would be an empty paragraph. A block that was never cut is written whatever it
    // holds.
    void finish()
    {
        const QStringView rest = QStringView(m_block).sliced(m_pieceStart);
        // After the last cut only end tags may remain: the pieces already close them.
        static const QRegularExpression endTagsOnly(QStringLiteral("^(\\s*</[^>]*>)*\\s*$"));
        if (m_pieces.isEmpty() || !endTagsOnly.match(rest).hasMatch())
            m_pieces.append(m_prefix + rest.toString());
    }

    const QString &m_block;
    const qsizetype m_maxChars;
    std::vector<std::pair<QString, QString>> m_open;
    QStringList m_pieces;
    // The start tags the current piece begins with. They are not part of the block at this
    // position, so length() adds them separately.
    QString m_prefix;
    qsizetype m_pieceStart = 0;
    std::optional<Cut> m_fallback;
};
} // namespace

QStringList splitLongBlock(const QString &block, qsizetype maxChars)
{
    if (block.size() <= maxChars)
        return {block};
    // Numbers become text only in a block that is to be cut; a list that stays whole is numbered
    // by Qt.
    const QString numbered = block.contains(QLatin1String("<ol"), Qt::CaseInsensitive) ? numberOrderedItemsAsText(block) : block;
    return BlockCutter(numbered, maxChars).run();
}

// Depth is a bare count of open elements, without their names. In <ul>, line end, <li>b</li>, line
// end, </ul> the inner line ends are passed at depth 1, so the list stays one block.
QStringList splitTopLevelBlocks(const QString &html)
{
    QStringList blocks;
    int depth = 0;
    // Below zero means the scan is between blocks, where white space is skipped.
    qsizetype blockStart = -1;
    qsizetype i = 0;
    const qsizetype size = html.size();
    auto finish = [&](qsizetype end) {
        const QString block = html.mid(blockStart, end - blockStart).trimmed();
        if (!block.isEmpty() && !isSpacer(block))
            blocks.append(block);
        blockStart = -1;
    };
    while (i < size) {
        const QChar c = html.at(i);
        if (blockStart < 0) {
            if (c.isSpace()) {
                ++i;
                continue;
            }
            blockStart = i;
        }
        if (c != QLatin1Char('<')) {
            // Text at the top level: it runs to the end of its line.
            if (depth == 0) {
                // The line end closes the block only if no tag comes first. In "one <b>two</b>
                // three" followed by a line with "four", the first line stays together and "four"
                // becomes a block of its own.
                const qsizetype lineEnd = html.indexOf(QLatin1Char('\n'), i);
                const qsizetype nextTag = html.indexOf(QLatin1Char('<'), i);
                if (lineEnd >= 0 && (nextTag < 0 || lineEnd < nextTag)) {
                    finish(lineEnd);
                    i = lineEnd + 1;
                    continue;
                }
            }
            i = html.indexOf(QLatin1Char('<'), i);
            if (i < 0)
                break;
            continue;
        }
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? size : end + 3;
        } else {
            const qsizetype end = html.indexOf(QLatin1Char('>'), i);
            if (end < 0)
                break;
            const bool closing = i + 1 < size && html.at(i + 1) == QLatin1Char('/');
            const bool selfClosing = html.at(end - 1) == QLatin1Char('/');
            qsizetype nameStart = i + (closing ? 2 : 1);
            qsizetype nameEnd = nameStart;
            while (nameEnd < end && (html.at(nameEnd).isLetterOrNumber() || html.at(nameEnd) == QLatin1Char('-')))
                ++nameEnd;
            const QStringView name = QStringView(html).mid(nameStart, nameEnd - nameStart);
            if (!name.isEmpty() && html.at(i + 1) != QLatin1Char('!')) {
                if (closing)
                    depth = std::max(0, depth - 1);
                else if (!selfClosing && !isVoidElement(name))
                    ++depth;
            }
            i = end + 1;
        }
        if (depth == 0 && blockStart >= 0) {
            // A block ends where its outermost element closes and the line ends.
            const qsizetype lineEnd = html.indexOf(QLatin1Char('\n'), i);
            // Elements that follow on the same line stay in the same block: <p>a</p><p>b</p> is
            // one block, not two.
            const qsizetype nextTag = html.indexOf(QLatin1Char('<'), i);
            if (lineEnd < 0) {
                finish(size);
                i = size;
            } else if (nextTag < 0 || lineEnd < nextTag) {
                finish(lineEnd);
                i = lineEnd + 1;
            }
        }
    }
    // Reached with a block still begun when the text ends in plain text, in a tag without '>' or
    // with elements left open. All of the rest becomes the last block.
    if (blockStart >= 0)
        finish(size);
    return blocks;
}

// Removes start and end tags beyond the limit and keeps their content. With a limit of 2,
// <ul><li><ul><li>x</li></ul></li></ul> becomes <ul><li>x</li></ul>.
QString flattenDeepNesting(const QString &block, int maxElements)
{
    // The word boundary keeps <link> from being taken for <li>.
    static const QRegularExpression tag(QStringLiteral("<(/?)(blockquote|ul|ol|li)\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    struct Open
    {
        QString name;
        bool kept;
    };
    // Dropped elements are recorded too, so that each matching end tag shares the fate of its
    // start tag.
    std::vector<Open> open;
    int keptDepth = 0;
    QString result;
    qsizetype copied = 0;
    bool dropped = false;
    for (auto it = tag.globalMatch(block); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(2).toLower();
        // An end tag that does not match the innermost open element stays in the text and changes
        // no count.
        bool keep = true;
        if (match.capturedLength(1) == 0) {
            keep = keptDepth < maxElements;
            open.push_back({name, keep});
            keptDepth += keep ? 1 : 0;
        } else if (!open.empty() && open.back().name == name) {
            keep = open.back().kept;
            keptDepth -= keep ? 1 : 0;
            open.pop_back();
        }
        if (keep)
            continue;
        result += QStringView(block).sliced(copied, match.capturedStart() - copied);
        copied = match.capturedEnd();
        dropped = true;
    }
    if (!dropped)
        return block;
    result += QStringView(block).sliced(copied);
    return result;
}

QString adaptForRichText(QString block)
{
    block = flattenDeepNesting(block);
    block.replace(QLatin1String("<mark>"), QLatin1String("<span style=\"background-color:#ffeb3b; color:#000000;\">"));
    block.replace(QLatin1String("</mark>"), QLatin1String("</span>"));
    // Nothing is loaded for the display (see InertTextDocument): an image shows its text,
    // dimmed and in brackets, so that it does not read as words of the script.
    static const QRegularExpression image(QStringLiteral("<img\\b(?:[^>\"']|\"[^\"]*\"|'[^']*')*>"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression alt(QStringLiteral("\\balt\\s*=\\s*(\"([^\"]*)\"|'([^']*)')"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch tag = image.match(block, from);
        if (!tag.hasMatch())
            break;
        const QRegularExpressionMatch text = alt.match(tag.captured());
        // Only one of the two groups can hold text, depending on the kind of quote, so joining
        // them yields whichever matched. An alt="A cat" ends up as [A cat]; an image without
        // alternative text vanishes, brackets and all.
        QString shown = text.hasMatch() ? text.captured(2) + text.captured(3) : QString();
        // Inside the attribute a bare '<' or '>' was harmless, but as text it would be read as
        // markup.
        shown.replace(QLatin1Char('<'), QLatin1String("&lt;")).replace(QLatin1Char('>'), QLatin1String("&gt;"));
        if (!shown.isEmpty())
            shown = QLatin1String("<span style=\"color:#8c8c8c;\">[") + shown + QLatin1String("]</span>");
        block.replace(tag.capturedStart(), tag.capturedLength(), shown);
        // The search goes on behind the inserted text, so a replacement is not scanned again.
        from = tag.capturedStart() + shown.size();
    }
    // Rich text takes a <link> for the start of a document head and hides what follows it.
    static const QRegularExpression link(QStringLiteral("<link\\b(?:[^>\"']|\"[^\"]*\"|'[^']*')*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    block.remove(link);
    block.replace(QLatin1String("<del>"), QLatin1String("<s>"));
    block.replace(QLatin1String("</del>"), QLatin1String("</s>"));
    // A code block has one background, drawn behind the whole block: the inline code
    // background would mark every line on its own.
    static const QRegularExpression codeInPre(QStringLiteral("<pre([^>]*)><code[^>]*>"));
    // The attributes of the <pre> are kept and those of the <code> go. Only a <code> directly
    // behind the <pre> matches.
    block.replace(codeInPre, QStringLiteral("<pre\\1>"));
    block.replace(QLatin1String("</code></pre>"), QLatin1String("</pre>"));
    return block;
}

// Compares the very first characters, in lower case, so leading white space or an upper-case tag
// gives None. A quote cut by splitLongBlock() keeps its decoration, because the later pieces begin
// with the repeated <blockquote> tag.
BlockDecoration decorationOf(const QString &richText)
{
    if (richText.startsWith(QLatin1String("<blockquote")))
        return BlockDecoration::Quote;
    if (richText.startsWith(QLatin1String("<pre")))
        return BlockDecoration::CodeBlock;
    if (richText.startsWith(QLatin1String("<table")))
        return BlockDecoration::Table;
    return BlockDecoration::None;
}

} // namespace vellumora::ui
