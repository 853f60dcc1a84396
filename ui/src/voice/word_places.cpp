/*
 * Finds the height of each script word in the laid-out view and turns word indexes into heights
 * and back. The blocks are first rebuilt as text documents to list the shown words with the middle
 * of their lines; the constructor then pairs the script's words with that list, front to back. The
 * result is one height per script word, which the lookups search by bisection, so the heights must
 * never decrease.
 */
#include "voice/word_places.h"

#include "voice/script_words.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace vellumora::ui {
namespace {

// How far ahead in the shown words a script word is looked for before it counts as not
// shown (a word the display renders differently).
constexpr qsizetype kSearchAhead = 60;

} // namespace

std::vector<WordPlaces::DisplayWord> WordPlaces::displayWords(const ScriptLayout &layout)
{
    std::vector<DisplayWord> words;
    const BlockDocumentFactory documents(layout.style);
    for (const LaidOutBlock &laidOut : layout.blocks) {
        const std::shared_ptr<QTextDocument> document = documents.build(laidOut.richText);
        QAbstractTextDocumentLayout *documentLayout = document->documentLayout();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *lines = block.layout();
            if (!lines)
                continue;
            // Three offsets add up to the height: the block's top in the script, the paragraph's
            // top in its document, and below, the line's place in the paragraph.
            const double blockTop = laidOut.top + documentLayout->blockBoundingRect(block).top();
            const QString text = block.text();
            qsizetype at = 0;
            while (at < text.size()) {
                while (at < text.size() && text[at].isSpace())
                    ++at;
                const qsizetype start = at;
                while (at < text.size() && !text[at].isSpace())
                    ++at;
                if (start == at)
                    break;
                const QTextLine line = lines->lineForTextPosition(int(start));
                const double y = blockTop + (line.isValid() ? line.y() + line.height() / 2 : 0);
                // One written word may give several tokens, or none; they all share its height.
                for (const QString &token : voice::spokenTokens(QStringView(text).sliced(start, at - start)))
                    words.push_back({token, y});
            }
        }
    }
    return words;
}

WordPlaces::WordPlaces(const QStringList &scriptWords, const std::vector<DisplayWord> &shown)
{
    m_y.reserve(size_t(scriptWords.size()));
    qsizetype next = 0;
    for (const QString &word : scriptWords) {
        const qsizetype end = std::min(qsizetype(shown.size()), next + kSearchAhead);
        qsizetype found = -1;
        for (qsizetype i = next; i < end; ++i) {
            if (shown[size_t(i)].text == word) {
                found = i;
                break;
            }
        }
        // A miss leaves next where it is, so one unmatched word uses up no shown word. With script
        // "a b c" and shown "a x c", b takes the height of x, and c is still found.
        if (found >= 0) {
            m_y.push_back(shown[size_t(found)].y);
            next = found + 1;
        } else {
            // Not found: it stands where the words around it do.
            m_y.push_back(next < qsizetype(shown.size()) ? shown[size_t(next)].y : (m_y.empty() ? 0 : m_y.back()));
        }
    }
}

double WordPlaces::yOf(int word) const
{
    if (m_y.empty())
        return 0;
    return m_y[size_t(std::clamp(word, 0, int(m_y.size()) - 1))];
}

double WordPlaces::readingY(int word) const
{
    if (m_y.empty())
        return 0;
    // The empty check must come first: clamp needs a lower bound no greater than the upper.
    const auto at = m_y.begin() + std::clamp(word, 0, int(m_y.size()) - 1);
    const auto first = std::lower_bound(m_y.begin(), at, *at);
    const auto next = std::upper_bound(at, m_y.end(), *at);
    // The distance to the next line, or from the line before on the last line.
    double pitch = 0;
    if (next != m_y.end())
        pitch = *next - *at;
    else if (first != m_y.begin())
        pitch = *at - *std::prev(first);
    const double words = double(next - first);
    // The half puts a word at the middle of its share. With heights 10, 10, 10, 10, 30, word 0 has
    // share 0.125 and gives 2.5; word 3 gives 17.5.
    const double share = (double(at - first) + 0.5) / words;
    return *at + pitch * (share - 0.5);
}

std::pair<int, int> WordPlaces::lineAt(double y) const
{
    if (m_y.empty())
        return {-1, -1};
    // Lines go down the script in order: the nearest line is just above or just below.
    auto nearest = std::lower_bound(m_y.begin(), m_y.end(), y);
    // With heights 10, 10, 30, a y of 19 steps back to 10 and returns {0, 1}; a tie at 20 stays
    // with the lower line, 30.
    if (nearest == m_y.end() || (nearest != m_y.begin() && y - *std::prev(nearest) < *nearest - y))
        nearest = std::prev(nearest);
    const double lineY = *nearest;
    const auto first = std::lower_bound(m_y.begin(), m_y.end(), lineY);
    const auto last = std::upper_bound(m_y.begin(), m_y.end(), lineY);
    return {int(first - m_y.begin()), int(last - m_y.begin()) - 1};
}

} // namespace vellumora::ui
