#include "voice/aligner.h"

#include <algorithm>
#include <cstdlib>

namespace vellumora::voice {
namespace {

// The script words before the anchor that the recent words before it are compared with:
// room for a few misheard or left-out words among them.
constexpr int kContextWords = Aligner::kRecentWords + 4;
// The latest words that may anchor a match; those after the anchor went unmatched.
constexpr int kAnchors = 3;
// What a word matched in order counts in a score; each word misheard, left out or added
// costs one.
constexpr int kMatch = Aligner::kMatch;

} // namespace

Aligner::Aligner(const QStringList &scriptWords) : m_script(scriptWords)
{
    for (int i = 0; i < m_script.size(); ++i)
        m_occurrences[m_script[i]].append(i);
}

int Aligner::scoreAt(const QStringList &recent, qsizetype anchor, int end) const
{
    // Aligns the heard words before the anchor with the script words before `end`, backwards
    // from the anchor: a word matched counts kMatch, one misheard, left out or added costs 1.
    // Matches far from the anchor count only when the words between them agree too.
    const int scriptWords = std::min(end, kContextWords);
    const qsizetype heardWords = anchor;
    QList<int> previous(scriptWords + 1);
    QList<int> current(scriptWords + 1);
    constexpr int kNone = -1000;
    previous[0] = kMatch;
    for (int l = 1; l <= scriptWords; ++l)
        previous[l] = kNone;
    int best = kMatch;
    for (qsizetype k = 1; k <= heardWords; ++k) {
        const QString &word = recent[anchor - k];
        current[0] = previous[0] - 1;
        for (int l = 1; l <= scriptWords; ++l) {
            const int diagonal = previous[l - 1] + (word == m_script[end - l] ? kMatch : -1);
            current[l] = std::max({diagonal, previous[l] - 1, current[l - 1] - 1});
            best = std::max(best, current[l]);
        }
        std::swap(previous, current);
    }
    return best;
}

void Aligner::hear(const QStringList &heard)
{
    m_jumped = false;
    if (m_script.isEmpty() || heard.isEmpty())
        return;
    const QStringList recent = heard.mid(std::max<qsizetype>(0, heard.size() - kRecentWords));
    // The words heard since the reader was last placed firmly (two words or more of them in
    // order): a far place must explain some of these, and one that explains more of them is
    // where the reader went, not one that matches mostly what was already read here.
    const qsizetype fresh = std::clamp<qsizetype>(heard.size() - m_heardAtFirmMatch, 0, recent.size());
    const QStringList freshWords = recent.mid(recent.size() - fresh);

    std::optional<Candidate> near;
    std::optional<Candidate> far;
    QList<Candidate> farOnes;
    const auto better = [this](const Candidate &a, const std::optional<Candidate> &b) {
        if (!b || a.score != b->score)
            return !b || a.score > b->score;
        // Of equal matches, the one nearest ahead of the place: a repeated phrase is read
        // where the reader is, not where it last occurred.
        const auto distance = [this](int p) { return p > m_position ? p - m_position : (m_position - p) * 4; };
        return distance(a.position) < distance(b->position);
    };
    const auto betterFar = [&](const Candidate &a, const std::optional<Candidate> &b) {
        if (b && a.fresh != b->fresh)
            return a.fresh > b->fresh;
        return better(a, b);
    };
    for (qsizetype back = 0; back < std::min<qsizetype>(kAnchors, recent.size()); ++back) {
        const qsizetype anchor = recent.size() - 1 - back;
        const auto found = m_occurrences.constFind(recent[anchor]);
        if (found == m_occurrences.cend())
            continue;
        const qsizetype freshAnchor = anchor - (recent.size() - fresh);
        for (int end : *found) {
            Candidate candidate{end, scoreAt(recent, anchor, end)};
            candidate.fresh = freshAnchor >= 0 ? scoreAt(freshWords, freshAnchor, end) : 0;
            // Reading on asks for less agreement than leaving out words or going back.
            const qsizetype readOn = heard.size() - m_heardAtLastMatch + 2;
            const qsizetype ahead = end - m_position;
            const int needed = ahead > 0 && ahead <= 2                        ? kMatch
                               : ahead >= -kWindowBack && ahead <= readOn     ? 2 * kMatch
                               : ahead > 0 && ahead <= readOn + kLeftOutWords ? 3 * kMatch
                                                                              : 0;
            if (needed > 0) {
                if (candidate.score >= needed && better(candidate, near))
                    near = candidate;
            } else if (candidate.score >= kFarScore) {
                farOnes.append(candidate);
                if (candidate.fresh >= 2 * kMatch && betterFar(candidate, far))
                    far = candidate;
            }
        }
    }
    // Far places that match clearly better than any near one say the reader went somewhere
    // else, even while it is not yet clear which of them.
    if (near && far && far->score >= near->score + 2 * kMatch)
        near.reset();
    // A phrase the script has in more places than one tells nothing until the words around
    // it do: the best far place must match clearly better than any other.
    if (far) {
        for (const Candidate &other : std::as_const(farOnes)) {
            if (std::abs(other.position - far->position) > kRecentWords && other.fresh >= far->fresh && other.score + kMatch > far->score) {
                far.reset();
                break;
            }
        }
    }

    if (near) {
        m_pendingJump.reset();
        if (near->fresh >= 2 * kMatch)
            m_heardAtFirmMatch = heard.size();
        if (near->position != m_position || m_state != State::Following)
            move(std::max(near->position, m_position - kWindowBack), heard.size(), false);
        else
            m_heardAtLastMatch = heard.size();
        return;
    }
    if (far) {
        // A later guess at the same words confirms nothing: the reader must have said more,
        // and in order from the pending place.
        const bool readOn = m_pendingJump && heard.size() > m_pendingJump->heardCount && far->position > m_pendingJump->position
                            && far->position <= m_pendingJump->position + kRecentWords;
        if (readOn) {
            m_pendingJump.reset();
            move(far->position, heard.size(), true);
            return;
        }
        // The same place guessed again keeps the words it was first heard with.
        const bool samePlace
            = m_pendingJump && far->position >= m_pendingJump->position && far->position <= m_pendingJump->position + kRecentWords;
        if (!samePlace)
            m_pendingJump = PendingJump{far->position, heard.size()};
    }
    if (m_state == State::Following && heard.size() - m_heardAtLastMatch >= kLostAfterWords)
        m_state = State::Lost;
}

void Aligner::move(int position, qsizetype heardCount, bool jump)
{
    m_position = position;
    m_state = State::Following;
    m_jumped = jump;
    m_heardAtLastMatch = heardCount;
    if (jump)
        m_heardAtFirmMatch = heardCount;
}

void Aligner::reset(int position)
{
    m_position = std::clamp(position, -1, int(m_script.size()) - 1);
    m_pendingJump.reset();
    m_jumped = false;
    if (m_state == State::Lost)
        m_state = State::Following;
}

} // namespace vellumora::voice
