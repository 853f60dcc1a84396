/*
 * Paints a tile of a laid-out text document with its decoration. The painter is shifted so that
 * everything is drawn in the coordinates of the whole block, and the clip picks out the tile's
 * part.
 */
#include "prompter/script_block_item.h"

#include "prompter/script_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

namespace vellumora::ui {

ScriptBlockItem::ScriptBlockItem(std::shared_ptr<QTextDocument> document, BlockDecoration decoration, Tile tile, QColor color,
                                 QQuickItem *parent)
      : QQuickPaintedItem(parent), m_document(std::move(document)), m_decoration(decoration), m_tile(tile), m_color(color)
{
    setAntialiasing(true);
    setOpaquePainting(false);
}

void ScriptBlockItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ScriptBlockItem::paint(QPainter *painter)
{
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, m_color);
    context.palette.setColor(QPalette::Link, QColor(0x64, 0xb5, 0xf6));
    context.clip = QRectF(0, m_tile.top, width(), height());
    painter->setRenderHint(QPainter::TextAntialiasing);
    // A tile starting at 1000 then shows the block's y of 1000 at its own top edge.
    painter->translate(0, -m_tile.top);
    // The quotation's rule and the code block's background, as the frame's style sets them.
    if (m_decoration == BlockDecoration::Quote) {
        painter->fillRect(QRectF(0, m_tile.top, kQuoteRuleWidth, height()), QColor(255, 255, 255, 77));
    } else if (m_decoration == BlockDecoration::CodeBlock) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(255, 255, 255, 13));
        // Drawn at the whole block's height in every tile, so the rounded corners fall only at the
        // block's own top and bottom, not where tiles meet.
        painter->drawRoundedRect(QRectF(0, 0, width(), m_tile.blockHeight), 8, 8);
    }
    m_document->documentLayout()->draw(painter, context);
}

} // namespace vellumora::ui
