/*
 * Prepares display HTML for drawing block by block. splitTopLevelBlocks cuts it where an outermost
 * element closes and its line ends, adaptForRichText rewrites one block for Qt's rich text, and
 * decorationOf picks a decoration from the block's first tag. The work is done on the text itself
 * by counting and replacing tags, without building a tree, so line breaks between blocks matter.
 */
#include "components/html_blocks.h"

#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace vellumora::ui {
namespace {
// These elements have no closing tag. Counted as open, the br in "<p>a<br>b</p>" would leave the
// depth at 1 after the paragraph, and the next block would be joined to it.
bool isVoidElement(QStringView name)
{
    static const QSet<QString> voids = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"};
    return voids.contains(name.toString().toLower());
}

bool isSpacer(const QString &block)
{
    return block.startsWith(QLatin1String("<div class=\"teleprompter-padding-"));
}
} // namespace

// Scans once: depth counts the open elements, and blockStart is where the current block began, or
// -1 between blocks. In "<p>a</p>\n<p>b</p>" the depth is back to 0 at index 8, the newline there
// ends the first block, and the scan resumes at 9.
QStringList splitTopLevelBlocks(const QString &html)
{
    QStringList blocks;
    int depth = 0;
    qsizetype blockStart = -1;
    qsizetype i = 0;
    const qsizetype size = html.size();
    auto finish = [&](qsizetype end) {
        const QString block = html.mid(blockStart, end - blockStart).trimmed();
        if (!block.isEmpty() && !isSpacer(block))
            blocks.append(block);
        // Reset for dropped blocks too, so that the next character that is not a space starts a
        // new block.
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
                const qsizetype lineEnd = html.indexOf(QLatin1Char('\n'), i);
                const qsizetype nextTag = html.indexOf(QLatin1Char('<'), i);
                // With a tag before the line end, as in "a <b>c</b>", the scan goes on to that tag
                // and the line stays in one block.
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
        // A comment is stepped over whole, so tags inside it do not change the depth. One that is
        // never closed takes the rest of the text.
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
                // The depth stops at 0: after a stray closing tag it would be -1, and the next
                // opening tag would bring it to 0 and end the block inside its element.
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
            const qsizetype nextTag = html.indexOf(QLatin1Char('<'), i);
            // Without another newline the rest is one block, however many elements it holds.
            if (lineEnd < 0) {
                finish(size);
                i = size;
            } else if (nextTag < 0 || lineEnd < nextTag) {
                finish(lineEnd);
                i = lineEnd + 1;
            }
        }
    }
    if (blockStart >= 0)
        finish(size);
    return blocks;
}

// Removes the tags of quotes and lists nested deeper than maxElements but keeps their content.
// With a limit of 2, "<ul><li><ul><li>x</li></ul></li></ul>" becomes "<ul><li>x</li></ul>".
QString flattenDeepNesting(const QString &block, int maxElements)
{
    static const QRegularExpression tag(QStringLiteral("<(/?)(blockquote|ul|ol|li)\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    struct Open {
        QString name;
        bool kept;
    };
    std::vector<Open> open;
    int keptDepth = 0;
    QString result;
    qsizetype copied = 0;
    bool dropped = false;
    for (auto it = tag.globalMatch(block); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(2).toLower();
        bool keep = true;
        if (match.capturedLength(1) == 0) {
            keep = keptDepth < maxElements;
            open.push_back({name, keep});
            keptDepth += keep ? 1 : 0;
        } else if (!open.empty() && open.back().name == name) {
            // A closing tag shares the fate of its opening tag, which keeps the result balanced.
            // One that does not match the innermost open element is kept and leaves the stack
            // alone.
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
    // Nothing is loaded for the display (see InertTextDocument): an image shows its text.
    static const QRegularExpression image(QStringLiteral("<img\\b(?:[^>\"']|\"[^\"]*\"|'[^']*')*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression alt(QStringLiteral("\\balt\\s*=\\s*(\"([^\"]*)\"|'([^']*)')"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch tag = image.match(block, from);
        if (!tag.hasMatch())
            break;
        const QRegularExpressionMatch text = alt.match(tag.captured());
        // Only one of the two quote styles can match, so the other capture is empty and joining
        // them gives the alt text. An image without alt text disappears.
        QString shown = text.hasMatch() ? text.captured(2) + text.captured(3) : QString();
        // Escaped so that an alt text such as "a>b" shows as text and cannot form a tag.
        shown.replace(QLatin1Char('<'), QLatin1String("&lt;")).replace(QLatin1Char('>'), QLatin1String("&gt;"));
        block.replace(tag.capturedStart(), tag.capturedLength(), shown);
        // Continues behind the inserted text, so it is not searched again.
        from = tag.capturedStart() + shown.size();
    }
    block.replace(QLatin1String("<del>"), QLatin1String("<s>"));
    block.replace(QLatin1String("</del>"), QLatin1String("</s>"));
    // A code block has one background, drawn behind the whole block: the inline code
    // background would mark every line on its own.
    static const QRegularExpression codeInPre(QStringLiteral("<pre([^>]*)><code[^>]*>"));
    // The pre element keeps its attributes through \1, while those of the code element are
    // dropped.
    block.replace(codeInPre, QStringLiteral("<pre\\1>"));
    block.replace(QLatin1String("</code></pre>"), QLatin1String("</pre>"));
    return block;
}

// Looks only at the very start, in lower case, so the block must have no leading space;
// splitTopLevelBlocks trims its blocks.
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
