#include "prompter/script_view.h"

#include "prompter/first_frame_watch.h"
#include "prompter/html_blocks.h"
#include "prompter/script_block_item.h"
#include "core/background_pool.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickWindow>
#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace vellumora::ui {
namespace {
// Blocks taller than this are drawn as several items, so that no texture is much taller
// than a screen however long a paragraph is, and a tile barely in view costs little to paint.
constexpr double kTileHeight = 512;
// Items are painted when the scene is synchronised, on the GUI thread under the software
// renderer: beyond those in view, each frame adds at most this much height of new items.
constexpr double kMarginHeightPerFrame = 512;

quint32 tileCount(const LaidOutBlock &block)
{
    return quint32(std::max(1.0, std::ceil(block.height / kTileHeight)));
}

quint64 tileKey(int block, quint32 tile)
{
    return (quint64(block) << 32) | tile;
}

int blockOfKey(quint64 key)
{
    return int(key >> 32);
}
} // namespace

ScriptView::ScriptView(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

ScriptView::~ScriptView()
{
    // No layout is wanted any more: a running one stops at its next block.
    m_latestGeneration->store(0);
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->waitForFinished();
    }
}

void ScriptView::setHtml(const QString &html)
{
    if (html == m_html)
        return;
    m_html = html;
    m_anchor.reset();
    m_newScriptPending = true;
    emit htmlChanged();
    scheduleLayout();
}

void ScriptView::setFontFamily(const QString &family)
{
    if (family == m_style.fontFamily)
        return;
    restyle();
    m_style.fontFamily = family;
    emit styleChanged();
    scheduleLayout();
}

void ScriptView::setFontSizePx(double size)
{
    if (size == m_style.fontSizePx)
        return;
    restyle();
    m_style.fontSizePx = size;
    emit styleChanged();
    scheduleLayout();
}

void ScriptView::setLineHeight(double factor)
{
    if (factor == m_style.lineHeight)
        return;
    restyle();
    m_style.lineHeight = factor;
    emit styleChanged();
    scheduleLayout();
}

void ScriptView::setTextAlignment(const QString &alignment)
{
    if (alignment == m_style.alignment)
        return;
    restyle();
    m_style.alignment = alignment;
    emit styleChanged();
    scheduleLayout();
}

void ScriptView::setTextColor(const QColor &color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    for (ScriptBlockItem *item : std::as_const(m_items))
        item->setColor(color);
    emit textColorChanged();
}

void ScriptView::setViewportTop(double top)
{
    if (top == m_viewportTop)
        return;
    m_viewportTop = top;
    emit viewportChanged();
    // Runs every scrolling frame: only a change of the needed blocks costs anything.
    if (wantedRange() != m_liveRange)
        polish();
}

void ScriptView::setViewportHeight(double height)
{
    if (height == m_viewportHeight)
        return;
    m_viewportHeight = height;
    emit viewportChanged();
    polish();
}

void ScriptView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) {
        restyle();
        scheduleLayout();
    }
}

void ScriptView::setLayoutPending(bool pending)
{
    if (pending == m_layoutPending)
        return;
    m_layoutPending = pending;
    emit layoutPendingChanged();
}

void ScriptView::setReadingLine(double y)
{
    if (y == m_readingLine)
        return;
    m_readingLine = y;
    emit readingLineChanged();
}

int ScriptView::blockAt(double y) const
{
    const auto &blocks = m_layout.blocks;
    const auto after
        = std::upper_bound(blocks.begin(), blocks.end(), y, [](double value, const LaidOutBlock &block) { return value < block.top; });
    if (after == blocks.begin())
        return -1;
    const auto block = after - 1;
    return y < block->top + block->height ? int(block - blocks.begin()) : -1;
}

double ScriptView::firstLineMiddle(const LaidOutBlock &block) const
{
    const std::shared_ptr<QTextDocument> document = m_documents->build(block.richText);
    const QTextBlock first = document->firstBlock();
    const QTextLayout *lines = first.layout();
    if (!lines || lines->lineCount() == 0)
        return block.height / 2;
    const QTextLine line = lines->lineAt(0);
    return document->documentLayout()->blockBoundingRect(first).top() + line.y() + line.height() / 2;
}

double ScriptView::sectionShift(int direction) const
{
    if (!m_documents || direction == 0)
        return qQNaN();
    static const QRegularExpression heading(QStringLiteral("^\\s*<h[1-6][\\s>]"), QRegularExpression::CaseInsensitiveOption);
    const double reading = m_viewportTop + m_readingLine;
    // Within a pixel, the heading on the line now is neither ahead nor behind.
    constexpr double kOnTheLine = 1.0;
    const auto isHeading = [&](const LaidOutBlock &block) { return !block.continuation && heading.match(block.richText).hasMatch(); };
    // A first line lies within its block: only the headings whose block reaches past the
    // line that way are measured, which builds one or two documents however long the script.
    const auto &blocks = m_layout.blocks;
    if (direction > 0) {
        for (const LaidOutBlock &block : blocks) {
            if (block.top + block.height <= reading + kOnTheLine || !isHeading(block))
                continue;
            const double middle = block.top + firstLineMiddle(block);
            if (middle > reading + kOnTheLine)
                return middle - reading;
        }
        return qQNaN();
    }
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        if (block->top >= reading - kOnTheLine || !isHeading(*block))
            continue;
        const double middle = block->top + firstLineMiddle(*block);
        if (middle < reading - kOnTheLine)
            return middle - reading;
    }
    return qQNaN();
}

QRectF ScriptView::blockRect(int index) const
{
    if (index < 0 || size_t(index) >= m_layout.blocks.size())
        return {};
    const LaidOutBlock &block = m_layout.blocks[size_t(index)];
    return {0, block.top, width(), block.height};
}

void ScriptView::restyle()
{
    // A change made while an earlier one is still being laid out keeps the first anchor.
    if (m_anchor || m_layout.blocks.empty())
        return;
    const double y = m_viewportTop + m_readingLine;
    const auto &blocks = m_layout.blocks;
    // Between blocks, the next one below the line is the text to keep.
    const auto next = std::lower_bound(blocks.begin(), blocks.end(), y,
                                       [](const LaidOutBlock &block, double value) { return block.top + block.height <= value; });
    if (next == blocks.end())
        return;
    const double fraction = next->height > 0 ? std::clamp((y - next->top) / next->height, 0.0, 1.0) : 0.0;
    m_anchor = Anchor{int(next - blocks.begin()), fraction};
}

ScriptView::LayoutStartHook ScriptView::s_layoutStartHook = nullptr;

void ScriptView::setLayoutStartHook(LayoutStartHook hook)
{
    s_layoutStartHook = hook;
}

void ScriptView::scheduleLayout()
{
    setLayoutPending(true);
    if (m_layoutScheduled)
        return;
    m_layoutScheduled = true;
    // Several properties usually change together: lay out once after they settle.
    QMetaObject::invokeMethod(
        this, [this] { startLayout(); }, Qt::QueuedConnection);
}

void ScriptView::startLayout()
{
    m_layoutScheduled = false;
    if (width() <= 0)
        return;
    if (s_layoutStartHook)
        s_layoutStartHook(m_html);
    ScriptTextStyle style = m_style;
    style.width = width();
    const quint64 generation = ++m_generation;
    m_latestGeneration->store(generation);
    if (m_html.size() < kBackgroundLayoutChars) {
        // A short script shows in the very first frame, unless its blocks are slow to lay
        // out: then what was ready shows and the rest follows from the background.
        QElapsedTimer clock;
        clock.start();
        ScriptLayout layout
            = layoutScript(splitTopLevelBlocks(m_html), style, 0, {}, [&clock] { return clock.elapsed() < kForegroundLayoutMs; });
        if (layout.complete) {
            adopt(std::move(layout));
            return;
        }
        if (!m_anchor && !layout.blocks.empty())
            adopt(std::move(layout));
    }
    const QString html = m_html;
    auto *watcher = new QFutureWatcher<ScriptLayout>(this);
    connect(watcher, &QFutureWatcher<ScriptLayout>::finished, this, [this, watcher, generation] {
        if (m_watcher == watcher)
            m_watcher = nullptr;
        if (generation == m_generation)
            adopt(watcher->future().takeResult());
        watcher->deleteLater();
    });
    m_watcher = watcher;
    QPointer<ScriptView> self(this);
    // The top of the script shows as soon as a few screens of it are ready.
    const double firstPartHeight = std::max(m_viewportTop, 0.0) + 3 * std::max(m_viewportHeight, 600.0);
    auto firstPart = [self, generation](ScriptLayout partial) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, partial = std::move(partial)]() mutable {
                if (self && generation == self->m_generation && !self->m_layout.complete)
                    self->adopt(std::move(partial));
            },
            Qt::QueuedConnection);
    };
    // A new style of a long script shows at once where the reader is, measured there and
    // estimated elsewhere; otherwise the top of the script shows first.
    if (m_anchor && m_layout.complete)
        adopt(estimateRestyledLayout(m_layout, style, m_anchor->block));
    else
        m_layout.complete = false;
    // A newer layout makes this one pointless: it stops instead of holding up the next.
    auto stillWanted = [latest = m_latestGeneration, generation] { return latest->load() == generation; };
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [html, style, firstPartHeight, firstPart, stillWanted] {
        return layoutScript(splitTopLevelBlocks(html), style, firstPartHeight, firstPart, stillWanted);
    }));
}

void ScriptView::adopt(ScriptLayout layout)
{
    // Painting is what costs: an item whose block stays as it was is kept, as when the
    // whole script follows its first part.
    const auto unchanged = [&](quint64 key) {
        const size_t index = size_t(blockOfKey(key));
        if (!(layout.style == m_layout.style) || index >= layout.blocks.size() || index >= m_layout.blocks.size())
            return false;
        const LaidOutBlock &now = layout.blocks[index];
        const LaidOutBlock &before = m_layout.blocks[index];
        return now.top == before.top && now.height == before.height && now.richText == before.richText;
    };
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (unchanged(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_items.erase(it);
        }
    }
    m_liveRange = {1, 0};
    m_layout = std::move(layout);
    m_documents.emplace(m_layout.style);
    m_anchorShift = 0;
    const bool exact = m_layout.complete && !m_layout.estimated;
    if (m_layout.complete && m_anchor) {
        if (size_t(m_anchor->block) < m_layout.blocks.size()) {
            const LaidOutBlock &block = m_layout.blocks[size_t(m_anchor->block)];
            m_anchorShift = block.top + m_anchor->fraction * block.height - (m_viewportTop + m_readingLine);
        }
        // The exact layout places the line once more.
        if (exact)
            m_anchor.reset();
    }
    setImplicitHeight(m_layout.height);
    refreshVisibleBlocks();
    // A layout finished for properties that have changed since is shown, but another is
    // coming: the script is not laid out until that one is.
    if (exact && !m_layoutScheduled)
        setLayoutPending(false);
    // Reading and rendering a long script leaves much freed memory behind; a new style
    // does not.
    if (exact && m_newScriptPending && m_html.size() >= kBackgroundLayoutChars)
        releaseFreedMemorySoon();
    if (exact && m_newScriptPending) {
        m_newScriptPending = false;
        awaitFirstFrame();
    }
    emit laidOut();
}

void ScriptView::awaitFirstFrame()
{
    QQuickWindow *shownIn = window();
    if (!shownIn)
        return;
    if (!m_frameWatch || &m_frameWatch->window() != shownIn) {
        delete m_frameWatch;
        m_frameWatch = new FirstFrameWatch(*shownIn, this);
        connect(m_frameWatch, &FirstFrameWatch::drawn, this, [this] { emit scriptDrawn(m_htmlOnItsWay); });
    }
    m_htmlOnItsWay = m_html;
    m_frameWatch->arm();
}

std::pair<quint64, quint64> ScriptView::wantedRange() const
{
    const auto &blocks = m_layout.blocks;
    if (blocks.empty())
        return {1, 0};
    // One screen of margin on either side keeps blocks ready before they scroll in.
    const double margin = std::max(m_viewportHeight, 200.0);
    const double top = m_viewportTop - margin;
    const double bottom = m_viewportTop + m_viewportHeight + margin;
    auto first = std::upper_bound(blocks.begin(), blocks.end(), top,
                                  [](double y, const LaidOutBlock &block) { return y < block.top + block.height; });
    auto last = std::lower_bound(blocks.begin(), blocks.end(), bottom, [](const LaidOutBlock &block, double y) { return block.top < y; });
    if (first == blocks.end() || last == blocks.begin() || first >= last)
        return {1, 0};
    --last;
    const auto tileAt = [](const LaidOutBlock &block, double y) {
        return quint32(std::clamp(std::floor((y - block.top) / kTileHeight), 0.0, double(tileCount(block) - 1)));
    };
    return {tileKey(int(first - blocks.begin()), tileAt(*first, top)), tileKey(int(last - blocks.begin()), tileAt(*last, bottom))};
}

void ScriptView::updatePolish()
{
    refreshVisibleBlocks();
}

void ScriptView::refreshVisibleBlocks()
{
    const auto range = wantedRange();
    if (range == m_liveRange)
        return;
    m_liveRange = range;
    // A tall block's document serves all its tiles: built once while any of them lives.
    QHash<int, std::shared_ptr<QTextDocument>> documents;
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it.key() < range.first || it.key() > range.second) {
            delete it.value();
            it = m_items.erase(it);
        } else {
            documents.insert(blockOfKey(it.key()), it.value()->document());
            ++it;
        }
    }
    // In view first, then below it (where the script goes while playing), then above.
    struct Missing
    {
        quint64 key;
        double top;
        double height;
        int priority;
    };
    std::vector<Missing> missing;
    const double viewBottom = m_viewportTop + m_viewportHeight;
    for (quint64 key = range.first; key <= range.second;) {
        const int index = blockOfKey(key);
        const LaidOutBlock &block = m_layout.blocks[size_t(index)];
        const quint32 tile = quint32(key & 0xffffffffu);
        if (!m_items.contains(key)) {
            const double top = block.top + tile * kTileHeight;
            const double height = std::ceil(std::min(kTileHeight, block.height - tile * kTileHeight));
            const int priority = top + height > m_viewportTop && top < viewBottom ? 0 : top >= viewBottom ? 1 : 2;
            missing.push_back({key, top, height, priority});
        }
        key = tile + 1 < tileCount(block) ? key + 1 : tileKey(index + 1, 0);
    }
    std::sort(missing.begin(), missing.end(), [](const Missing &a, const Missing &b) {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        return a.priority == 2 ? a.top > b.top : a.top < b.top;
    });
    double marginBudget = kMarginHeightPerFrame;
    for (const Missing &tile : missing) {
        if (tile.priority > 0) {
            if (marginBudget <= 0) {
                // The rest comes in the next frames.
                m_liveRange = {1, 0};
                QMetaObject::invokeMethod(this, &QQuickItem::polish, Qt::QueuedConnection);
                break;
            }
            marginBudget -= tile.height;
        }
        const int index = blockOfKey(tile.key);
        const LaidOutBlock &block = m_layout.blocks[size_t(index)];
        std::shared_ptr<QTextDocument> &document = documents[index];
        if (!document)
            document = m_documents->build(block.richText);
        const double tileTop = tile.top - block.top;
        auto *item = new ScriptBlockItem(document, decorationOf(block.richText), {tileTop, block.height}, m_textColor, this);
        item->setY(tile.top);
        item->setWidth(width());
        item->setHeight(tile.height);
        m_items.insert(tile.key, item);
    }
}

} // namespace vellumora::ui
