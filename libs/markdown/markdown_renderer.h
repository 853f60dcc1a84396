#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vellumora::ui {

// The largest script shown. cmark-gfm aborts the whole process when one of its buffers
// would pass 1 GiB, and the markup can be many times the size of the script; real scripts
// are a tiny fraction of this.
constexpr qsizetype kMaxScriptBytes = 32 * 1024 * 1024;

struct MarkdownOutput
{
    QString html;
    QString error; // non-empty when rendering failed; html is empty then
};

// Turns a script into the teleprompter's display markup: the rendered Markdown framed by
// two empty spacer blocks, so the first and last lines can scroll to the reading band.
MarkdownOutput compileMarkdown(const QString &text);

// The same in UTF-8, without a round trip through UTF-16. `error` (when given) is cleared
// on success and set, with an empty result, on failure.
QByteArray compileMarkdownUtf8(QByteArrayView utf8, QString *error = nullptr);

} // namespace vellumora::ui
