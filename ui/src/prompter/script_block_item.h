#pragma once

#include "prompter/html_blocks.h"

#include <QColor>
#include <QQuickPaintedItem>

#include <memory>

class QTextDocument;

namespace vellumora::ui {

// Draws one laid-out block with its decoration, or one tile of a tall block: drawn once
// into a texture, then only moved. Tiles keep each texture within a screen or so, however
// tall the block.
class ScriptBlockItem : public QQuickPaintedItem
{
    Q_OBJECT
public:
    struct Tile
    {
        double top = 0; // where the tile starts in its block
        double blockHeight = 0; // the whole block's
    };

    ScriptBlockItem(std::shared_ptr<QTextDocument> document, BlockDecoration decoration, Tile tile, QColor color, QQuickItem *parent);

    const std::shared_ptr<QTextDocument> &document() const { return m_document; }
    void setColor(const QColor &color);
    void paint(QPainter *painter) override;

private:
    std::shared_ptr<QTextDocument> m_document;
    BlockDecoration m_decoration;
    Tile m_tile;
    QColor m_color;
};

} // namespace vellumora::ui
