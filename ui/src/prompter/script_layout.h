#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include <functional>
#include <memory>
#include <vector>

class QTextDocument;

namespace vellumora::ui {

// The rule left of a quotation, in pixels; the quoted text starts one em past it.
constexpr double kQuoteRuleWidth = 4;

struct ScriptTextStyle
{
    QString fontFamily = QStringLiteral("Roboto, sans-serif");
    double fontSizePx = 24;
    double lineHeight = 1.4;
    QString alignment = QStringLiteral("center");
    double width = 800;

    friend bool operator==(const ScriptTextStyle &, const ScriptTextStyle &) = default;
};

struct LaidOutBlock
{
    QString richText; // the block's markup as the rich-text engine reads it
    double top = 0;
    double height = 0;
    // A piece of a long block after the first: it follows the piece before without a gap.
    bool continuation = false;
};

struct ScriptLayout
{
    std::vector<LaidOutBlock> blocks;
    double height = 0; // from the first block's top margin to the last block's bottom margin
    bool complete = true;
    // Every block is placed, but only those near one place were measured: the rest are
    // scaled from an earlier style while the exact layout is on its way.
    bool estimated = false;
    ScriptTextStyle style;
};

// Builds the rich-text documents of blocks in one style: laid out at the style's width,
// with the outer margins taken out so that neighbours can collapse theirs.
class BlockDocumentFactory
{
public:
    struct Margins
    {
        double top = 0;
        double bottom = 0;
    };

    explicit BlockDocumentFactory(const ScriptTextStyle &style);

    std::shared_ptr<QTextDocument> build(const QString &richText, Margins *margins = nullptr) const;

private:
    ScriptTextStyle m_style;
    QFont m_font;
    QString m_styleSheet;
    QTextOption m_option;
};

// Measures every top-level block, cut into pieces when long, with CSS-like margins
// collapsed between neighbours; a block that shows nothing takes no place. Only
// the heights and the markup are kept: a document costs far more memory than its text, so
// the view builds documents only for the blocks near what it shows. Safe to run off the
// GUI thread. When firstPart is given, it receives the incomplete layout once the blocks
// measured reach firstPartHeight, so the top of a long script can show early. When
// stillWanted turns false, the work stops with an incomplete layout.
ScriptLayout layoutScript(const QStringList &blocks, const ScriptTextStyle &style, double firstPartHeight = 0,
                          const std::function<void(ScriptLayout)> &firstPart = {}, const std::function<bool()> &stillWanted = {});

// A layout in a new style at once: the blocks around `around` are measured exactly (as many
// as a few milliseconds allow) and the others scaled from the current layout, so the text being read shows in the new style
// where it belongs while the whole script is laid out in the background.
ScriptLayout estimateRestyledLayout(const ScriptLayout &current, const ScriptTextStyle &style, int around);

// The height in `to` that shows what `from` shows at y: the same block, as far into it; between
// blocks as far into the gap; before the first and after the last scaled by the two heights.
// Two layouts of different scripts (or one still on its way) are matched by proportion.
double correspondingHeight(const ScriptLayout &from, const ScriptLayout &to, double y);

} // namespace vellumora::ui
