#pragma once

#include <QColor>
#include <QQuickPaintedItem>

#include <memory>

class QTextDocument;

namespace vellumora::ui {

// Draws one laid-out block; drawn once into a texture, then only moved.
class ScriptBlockItem : public QQuickPaintedItem
{
    Q_OBJECT
public:
    ScriptBlockItem(std::shared_ptr<QTextDocument> document, QColor color, QQuickItem *parent);

    void setColor(const QColor &color);
    void paint(QPainter *painter) override;

private:
    std::shared_ptr<QTextDocument> m_document;
    QColor m_color;
};

} // namespace vellumora::ui
