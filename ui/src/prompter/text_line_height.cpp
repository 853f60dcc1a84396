/*
 * Keeps one line spacing on every block of a Quick text document: each setter stores a changed
 * value, announces it and runs apply(), while an equal value returns early.
 */
#include "prompter/text_line_height.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace vellumora::ui {

TextLineHeight::TextLineHeight(QObject *parent) : QObject(parent) {}

void TextLineHeight::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    m_document = document;
    emit changed();
    apply();
}

void TextLineHeight::setLineHeightPx(double lineHeightPx)
{
    if (lineHeightPx == m_lineHeightPx)
        return;
    m_lineHeightPx = lineHeightPx;
    emit changed();
    apply();
}

void TextLineHeight::apply()
{
    QTextDocument *text = m_document ? m_document->textDocument() : nullptr;
    if (!text)
        return;
    // Only the line height is set in this format, so merging it leaves each block's other
    // properties, such as alignment and margins, as they are.
    QTextBlockFormat format;
    if (m_lineHeightPx > 0)
        format.setLineHeight(m_lineHeightPx, QTextBlockFormat::FixedHeight);
    else
        format.setLineHeight(100.0, QTextBlockFormat::SingleHeight);
    // A formatting pass is not an edit the user could undo.
    const bool undo = text->isUndoRedoEnabled();
    text->setUndoRedoEnabled(false);
    QTextCursor cursor(text);
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
    text->setUndoRedoEnabled(undo);
}

} // namespace vellumora::ui
