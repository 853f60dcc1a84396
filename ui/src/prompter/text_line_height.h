#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace vellumora::ui {

// Line spacing for an editable text area, which has no line height of its own: every
// block gets a fixed line pitch in pixels (the font size times the wanted factor), and
// blocks made by typing or pasting inherit it from their neighbour.
class TextLineHeight : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY changed FINAL)
    Q_PROPERTY(double lineHeightPx READ lineHeightPx WRITE setLineHeightPx NOTIFY changed FINAL)
public:
    explicit TextLineHeight(QObject *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    double lineHeightPx() const { return m_lineHeightPx; }
    void setLineHeightPx(double lineHeightPx);

    // Sets the spacing on every block; call after the whole text was replaced.
    Q_INVOKABLE void apply();

signals:
    void changed();

private:
    QPointer<QQuickTextDocument> m_document;
    double m_lineHeightPx = 0; // 0: the font's own spacing
};

} // namespace vellumora::ui
