/*
 * Turns a script's HTML blocks into stacked rich-text blocks with their tops and heights, and maps
 * positions between two such layouts. BlockDocumentFactory builds one document per piece and hands
 * back its outer margins; layoutScript() places the pieces in order, collapsing those margins into
 * the gaps. After a change of style, estimateRestyledLayout() measures just the blocks near a
 * given one and scales the rest. It keeps the number and order of blocks, so correspondingHeight()
 * can match the two layouts block by block.
 */
#include "prompter/script_layout.h"

#include "prompter/html_blocks.h"
#include "prompter/inert_text_document.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <deque>

namespace vellumora::ui {
namespace {
QFont fontFor(const ScriptTextStyle &style)
{
    QFont font;
    QStringList families;
    for (QString family : style.fontFamily.split(QLatin1Char(','))) {
        family = family.trimmed();
        family.remove(QLatin1Char('"'));
        family.remove(QLatin1Char('\''));
        if (!family.isEmpty())
            families.append(family);
    }
    font.setFamilies(families);
    // Qt takes only pixel sizes above zero, so a tiny or zero size becomes 1.
    font.setPixelSize(std::max(1, qRound(style.fontSizePx)));
    return font;
}

QString styleSheetFor(const ScriptTextStyle &style)
{
    // Sizes and margins are multiples of the text size: at 40 px an h1 is 80 px and a paragraph's
    // margins are 30 px. The second arg() call fills the marks the first one leaves, %9 to %11, so
    // the values must stay in this order.
    const double em = style.fontSizePx;
    auto px = [](double value) { return QString::number(value, 'f', 2) + QStringLiteral("px"); };
    return QStringLiteral("h1, h2, h3, h4, h5, h6 { margin-top: %1; margin-bottom: %2; font-weight: 500; }"
                          "h1 { font-size: %3; } h2 { font-size: %4; } h3 { font-size: %5; }"
                          "h4 { font-size: %6; } h5 { font-size: %7; } h6 { font-size: %8; }"
                          "p { margin-top: %9; margin-bottom: %9; }"
                          "ul, ol { margin-top: %9; margin-bottom: %9; }"
                          "blockquote { margin-top: %1; margin-bottom: %1; margin-left: %10; font-style: italic; }"
                          "code { background-color: rgba(255, 255, 255, 26); font-family: Monaco, Menlo, 'Ubuntu Mono', monospace; }"
                          "pre { margin-top: %1; margin-bottom: %1; margin-left: %1; margin-right: %1;"
                          " font-family: Monaco, Menlo, 'Ubuntu Mono', monospace; }"
                          "a { color: #64b5f6; }"
                          "table { margin-top: %9; margin-bottom: %9; }"
                          "th, td { padding-left: %11; padding-right: %11; }")
        .arg(px(em), px(em / 2), px(em * 2), px(em * 1.5), px(em * 1.17), px(em), px(em * 0.83), px(em * 0.67))
        .arg(px(em * 0.75), px(em + kQuoteRuleWidth), px(em * 0.4));
}

Qt::Alignment alignmentFor(const QString &alignment)
{
    if (alignment == QLatin1String("left"))
        return Qt::AlignLeft;
    if (alignment == QLatin1String("right"))
        return Qt::AlignRight;
    return Qt::AlignHCenter;
}

// CSS line height is a factor of each line's font size; Qt's proportional height is a
// factor of the font's natural height, so set it per block as a fixed height.
void applyLineHeight(QTextDocument &document, double factor, double baseSizePx)
{
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        double size = baseSizePx;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const int pixels = format.font().pixelSize();
            const double points = format.fontPointSize();
            size = std::max(size, pixels > 0 ? double(pixels) : points > 0 ? points * 96.0 / 72.0 : baseSizePx);
        }
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(size * factor, QTextBlockFormat::FixedHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
}

// Takes the outer margins out of the document so neighbours can collapse them.
BlockDocumentFactory::Margins takeOuterMargins(QTextDocument &document)
{
    QTextCursor cursor(&document);
    auto take = [&cursor](const QTextBlock &block, bool top) {
        QTextBlockFormat format = block.blockFormat();
        const double margin = top ? format.topMargin() : format.bottomMargin();
        top ? format.setTopMargin(0) : format.setBottomMargin(0);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
        return margin;
    };
    // The block's format is read afresh for each margin. In a document of one block, first and
    // last are the same, and a format read before the top was cleared would put the top margin
    // back.
    const double top = take(document.firstBlock(), true);
    return {top, take(document.lastBlock(), false)};
}
// The padding inside a code block's background, above its first line and below its last;
// the document's own margin, as the lines' margins would collapse through it.
void padCodeBlock(QTextDocument &document, double padding)
{
    QTextFrame *root = document.rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setTopMargin(padding);
    format.setBottomMargin(padding);
    root->setFrameFormat(format);
}

// A table stands where the text does: in the middle of centred text, on the right of
// right-aligned text.
void placeTables(QTextDocument &document, Qt::Alignment alignment)
{
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            QTextTableFormat format = table->format();
            format.setAlignment(alignment);
            table->setFormat(format);
        }
    }
}
} // namespace

BlockDocumentFactory::BlockDocumentFactory(const ScriptTextStyle &style)
      : m_style(style), m_font(fontFor(style)), m_styleSheet(styleSheetFor(style))
{
    m_option.setAlignment(alignmentFor(style.alignment));
    m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

std::shared_ptr<QTextDocument> BlockDocumentFactory::build(const QString &richText, Margins *margins) const
{
    auto document = std::make_shared<InertTextDocument>();
    // No margin of the document's own: layoutScript() adds up the heights, and extra space around
    // each piece would widen the gaps.
    document->setDocumentMargin(0);
    document->setDefaultFont(m_font);
    // The style sheet applies only to HTML set after it, so it has to come before setHtml().
    document->setDefaultStyleSheet(m_styleSheet);
    document->setDefaultTextOption(m_option);
    document->setIndentWidth(m_style.fontSizePx * 2);
    document->setHtml(richText);
    applyLineHeight(*document, m_style.lineHeight, m_style.fontSizePx);
    const Margins taken = takeOuterMargins(*document);
    if (margins)
        *margins = taken;
    switch (decorationOf(richText)) {
    case BlockDecoration::CodeBlock:
        padCodeBlock(*document, m_style.fontSizePx);
        break;
    case BlockDecoration::Table:
        placeTables(*document, m_option.alignment());
        break;
    case BlockDecoration::Quote:
    case BlockDecoration::None:
        break;
    }
    // Qt reads a negative width as no limit and would not wrap at all, so the width is held at 1
    // or more.
    document->setTextWidth(std::max(1.0, m_style.width));
    // Lay it out here: a threaded renderer paints it on its own thread, where a layout
    // still to be done would create objects across threads.
    document->documentLayout()->documentSize();
    return document;
}

// Here y is the bottom of the last piece placed, without its bottom margin. Either function may be
// empty. firstPart gets a copy of the layout once, as soon as y reaches firstPartHeight; for a
// script that stays shorter it is not called. stillWanted is asked before each piece is built, and
// a no returns what was placed so far, marked as not complete.
ScriptLayout layoutScript(const QStringList &blocks, const ScriptTextStyle &style, double firstPartHeight,
                          const std::function<void(ScriptLayout)> &firstPart, const std::function<bool()> &stillWanted)
{
    bool firstPartSent = !firstPart;
    ScriptLayout layout;
    layout.style = style;
    const BlockDocumentFactory factory(style);

    double y = 0;
    double previousBottom = 0;
    layout.blocks.reserve(size_t(blocks.size()));
    for (const QString &html : blocks) {
        bool piecePlaced = false;
        for (const QString &richText : splitLongBlock(adaptForRichText(html))) {
            if (stillWanted && !stillWanted()) {
                layout.complete = false;
                layout.height = y + previousBottom;
                return layout;
            }
            BlockDocumentFactory::Margins margins;
            const double height = factory.build(richText, &margins)->documentLayout()->documentSize().height();
            if (height <= 0) {
                // Its margins still keep its neighbours apart, as an empty paragraph's do.
                previousBottom = std::max({previousBottom, margins.top, margins.bottom});
                // piecePlaced stays as it is, so a block whose first piece is empty still gets its
                // gap at the first piece with a height.
                continue;
            }
            // Adjoining margins collapse into the larger one: 20 below and 30 above make a gap of
            // 30. Later pieces of the same block follow without a gap, as they are one text.
            if (!piecePlaced)
                y += layout.blocks.empty() ? margins.top : std::max(previousBottom, margins.top);
            layout.blocks.push_back({richText, y, height, piecePlaced});
            piecePlaced = true;
            y += height;
            previousBottom = margins.bottom;
            if (!firstPartSent && y >= firstPartHeight) {
                firstPartSent = true;
                ScriptLayout partial;
                partial.blocks = layout.blocks;
                partial.height = y + previousBottom;
                partial.complete = false;
                partial.style = style;
                firstPart(std::move(partial));
            }
        }
    }
    layout.height = y + previousBottom;
    return layout;
}

// The result has one block for each block of the current layout, whether measured or scaled. An
// index out of range is drawn to the nearest block, so unless the layout is empty there is at
// least one to measure.
ScriptLayout estimateRestyledLayout(const ScriptLayout &current, const ScriptTextStyle &style, int around)
{
    // About two screens of a typical script around the reading line, unless that takes
    // long: the GUI thread waits for it.
    constexpr int kMeasuredBefore = 15;
    constexpr int kMeasuredAfter = 40;
    constexpr qint64 kMeasuringBudgetMs = 10;
    ScriptLayout estimate;
    estimate.style = style;
    estimate.estimated = true;
    const std::vector<LaidOutBlock> &old = current.blocks;
    const int count = int(old.size());
    if (count == 0)
        return estimate;
    around = std::clamp(around, 0, count - 1);

    const BlockDocumentFactory factory(style);
    struct Measured
    {
        double height = 0;
        BlockDocumentFactory::Margins margins;
    };
    std::deque<Measured> measured;
    auto measure = [&](int index) {
        Measured m;
        m.height = factory.build(old[size_t(index)].richText, &m.margins)->documentLayout()->documentSize().height();
        return m;
    };
    int first = around;
    int last = around;
    // Measured before the clock starts, so there is a ratio however slow the blocks are. The time
    // is checked between rounds, and a round of one block on either side may run past the budget.
    measured.push_back(measure(around));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kMeasuringBudgetMs) {
        const bool later = last < std::min(count - 1, around + kMeasuredAfter);
        const bool earlier = first > std::max(0, around - kMeasuredBefore);
        if (!later && !earlier)
            break;
        if (later)
            measured.push_back(measure(++last));
        if (earlier)
            measured.push_front(measure(--first));
    }
    double oldSpan = 0;
    double newSpan = 0;
    for (int i = first; i <= last; ++i) {
        oldSpan += old[size_t(i)].height;
        newSpan += measured[size_t(i - first)].height;
    }
    // If the measured blocks grew from 1000 px to 1500, the ratio is 1.5, and an unmeasured block
    // of 200 px is taken as 300.
    const double ratio = oldSpan > 0 ? newSpan / oldSpan : 1.0;

    estimate.blocks.reserve(old.size());
    auto scaled = [&](int i, double top) {
        const LaidOutBlock &block = old[size_t(i)];
        return LaidOutBlock{block.richText, top, block.height * ratio, block.continuation};
    };
    for (int i = 0; i < first; ++i)
        estimate.blocks.push_back(scaled(i, old[size_t(i)].top * ratio));
    // Starts where the scaled blocks above lead to; from here measured heights and margins add up
    // as in layoutScript().
    double y = old[size_t(first)].top * ratio;
    for (int i = first; i <= last; ++i) {
        const Measured &m = measured[size_t(i - first)];
        if (i > first && !old[size_t(i)].continuation)
            y += std::max(measured[size_t(i - first - 1)].margins.bottom, m.margins.top);
        estimate.blocks.push_back({old[size_t(i)].richText, y, m.height, old[size_t(i)].continuation});
        y += m.height;
    }
    const double oldEnd = old[size_t(last)].top + old[size_t(last)].height;
    // Distances are scaled from the old end of the measured blocks to the new one: a block 40 px
    // below the old end comes 60 px below y at a ratio of 1.5.
    for (int i = last + 1; i < count; ++i)
        estimate.blocks.push_back(scaled(i, y + (old[size_t(i)].top - oldEnd) * ratio));
    estimate.height = y + (current.height - oldEnd) * ratio;
    return estimate;
}

namespace {
// The tops and bottoms of the blocks, in order, are the points where one layout maps onto
// another: edge i is a block's top (even i) or its bottom (odd i). Read in place, as this
// runs for every frame either window draws.
double blockEdge(const ScriptLayout &layout, size_t i)
{
    const LaidOutBlock &block = layout.blocks[i / 2];
    return i % 2 == 0 ? block.top : block.top + block.height;
}
} // namespace

double correspondingHeight(const ScriptLayout &from, const ScriptLayout &to, double y)
{
    const double scale = from.height > 0 && to.height > 0 ? to.height / from.height : 1.0;
    // Blocks match by index, so with differing counts only the overall proportion is left.
    if (from.blocks.empty() || from.blocks.size() != to.blocks.size())
        return y * scale;
    const size_t edges = from.blocks.size() * 2;
    const double first = blockEdge(from, 0);
    const double last = blockEdge(from, edges - 1);
    // Above the first block and below the last there is just one edge to go by: the distance from
    // it is scaled by the total heights.
    if (y <= first)
        return blockEdge(to, 0) + (y - first) * scale;
    if (y >= last)
        return blockEdge(to, edges - 1) + (y - last) * scale;
    // Halving keeps edge(below) <= y < edge(above) until the two are neighbours.
    size_t below = 0;
    size_t above = edges - 1;
    while (above - below > 1) {
        const size_t middle = below + (above - below) / 2;
        (blockEdge(from, middle) <= y ? below : above) = middle;
    }
    const double span = blockEdge(from, above) - blockEdge(from, below);
    // The share of the way between two edges carries over: 150 lies halfway down a block from 100
    // to 200, and maps to 250 if that block runs from 150 to 350 in the other layout. Gaps between
    // blocks stretch in the same way.
    const double fraction = span > 0 ? (y - blockEdge(from, below)) / span : 0.0;
    return blockEdge(to, below) + fraction * (blockEdge(to, above) - blockEdge(to, below));
}

} // namespace vellumora::ui
