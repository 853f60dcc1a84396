#pragma once

#include <QTextDocument>

namespace vellumora::ui {

// A rich-text document that loads nothing: a script comes from other people, and an image,
// style sheet or background named in its raw HTML could make the program read any file the
// user can read, a device that never ends or a pipe that never answers.
class InertTextDocument : public QTextDocument
{
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

} // namespace vellumora::ui
