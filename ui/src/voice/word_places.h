#pragma once

#include "prompter/script_layout.h"

#include <QStringList>

#include <vector>

namespace vellumora::ui {

// Where each spoken word of the script stands in the laid-out view: the middle of its line,
// from the top of the script. The words come from the script's Markdown, the lines from the
// view's layout; the two are matched word by word, in order.
class WordPlaces
{
public:
    struct DisplayWord
    {
        QString text;
        double y = 0;
    };

    WordPlaces() = default;
    WordPlaces(const QStringList &scriptWords, const std::vector<DisplayWord> &shown);

    // The words of a layout with the middle of their lines; laying out the blocks' documents
    // takes time, and is safe off the GUI thread.
    static std::vector<DisplayWord> displayWords(const ScriptLayout &layout);

    bool isEmpty() const { return m_y.empty(); }
    double yOf(int word) const;
    // Where the band stands while the word is read: down its line by the share of the line
    // read so far, so that the text moves on as steadily as the reader reads. Always nearer
    // the middle of the word's own line than any other line's.
    double readingY(int word) const;
    // The first and last word of the line nearest this height; {-1, -1} when there are none.
    std::pair<int, int> lineAt(double y) const;

private:
    std::vector<double> m_y;
};

} // namespace vellumora::ui
