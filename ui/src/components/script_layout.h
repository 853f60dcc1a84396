#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTextDocument;
class QThread;

namespace vellumora::ui {

struct ScriptTextStyle
{
    QString fontFamily = QStringLiteral("Roboto, sans-serif");
    double fontSizePx = 24;
    double lineHeight = 1.4;
    QString alignment = QStringLiteral("center");
    double width = 800;

    friend bool operator==(const ScriptTextStyle &, const ScriptTextStyle &) = default;
};

struct LaidOutBlock
{
    std::shared_ptr<QTextDocument> document;
    double top = 0;
    double height = 0;
};

struct ScriptLayout
{
    std::vector<LaidOutBlock> blocks;
    double height = 0; // from the first block's top margin to the last block's bottom margin
    bool complete = true;
};

// Lays every top-level block out as its own rich-text document, with CSS-like margins
// collapsed between neighbours. Safe to run off the GUI thread; the documents are handed
// to targetThread. When firstPart is given, it receives the incomplete layout once the
// blocks laid out reach firstPartHeight, so the top of a long script can show early.
ScriptLayout layoutScript(const QStringList &blocks, const ScriptTextStyle &style, QThread *targetThread,
                          double firstPartHeight = 0, const std::function<void(ScriptLayout)> &firstPart = {});

} // namespace vellumora::ui
