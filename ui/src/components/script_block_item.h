#pragma once

#include "components/html_blocks.h"

#include <QColor>
#include <QQuickPaintedItem>

#include <memory>

class QTextDocument;

namespace vellumora::ui {

// Draws one laid-out block with its decoration; drawn once into a texture, then only moved.
class ScriptBlockItem : public QQuickPaintedItem
{
    Q_OBJECT
public:
    ScriptBlockItem(std::shared_ptr<QTextDocument> document, BlockDecoration decoration, QColor color, QQuickItem *parent);

    void setColor(const QColor &color);
    void paint(QPainter *painter) override;

private:
    std::shared_ptr<QTextDocument> m_document;
    BlockDecoration m_decoration;
    QColor m_color;
};

} // namespace vellumora::ui
