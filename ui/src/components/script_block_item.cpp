/*
 * Paints a shared, already laid-out text document into a Quick item. The text colour is supplied
 * at paint time through the palette, so setColor only asks for a repaint and the layout stays as
 * it is.
 */
#include "components/script_block_item.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

namespace vellumora::ui {

ScriptBlockItem::ScriptBlockItem(std::shared_ptr<QTextDocument> document, QColor color, QQuickItem *parent)
    : QQuickPaintedItem(parent), m_document(std::move(document)), m_color(color)
{
    setAntialiasing(true);
    setOpaquePainting(false);
}

void ScriptBlockItem::setColor(const QColor &color)
{
    // An unchanged colour returns early and saves a repaint.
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
    context.clip = QRectF(0, 0, width(), height());
    painter->setRenderHint(QPainter::TextAntialiasing);
    m_document->documentLayout()->draw(painter, context);
}

} // namespace vellumora::ui
