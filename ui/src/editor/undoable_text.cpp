/*
 * Keeps a weak pointer to a Qt Quick document and edits its QTextDocument through a cursor, whose
 * edit block joins removal and insertion.
 */
#include "editor/undoable_text.h"

#include <QTextCursor>
#include <QTextDocument>

namespace vellumora::ui {

UndoableText::UndoableText(QObject *parent) : QObject(parent) {}

void UndoableText::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    m_document = document;
    emit documentChanged();
}

void UndoableText::replaceAll(const QString &text)
{
    // The QPointer turns null when the document is deleted elsewhere, which makes this call a
    // no-op.
    QTextDocument *document = m_document ? m_document->textDocument() : nullptr;
    if (!document)
        return;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    if (text.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(text);
    cursor.endEditBlock();
}

} // namespace vellumora::ui
