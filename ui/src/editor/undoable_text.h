#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace vellumora::ui {

// Replaces the whole text of an editable area as one edit of its own, so Ctrl+Z brings back
// what was there (assigning the text instead clears the area's undo history). Blocks keep
// the format of the first one, their line spacing with it.
class UndoableText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged FINAL)
public:
    explicit UndoableText(QObject *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);

    Q_INVOKABLE void replaceAll(const QString &text);

signals:
    void documentChanged();

private:
    QPointer<QQuickTextDocument> m_document;
};

} // namespace vellumora::ui
