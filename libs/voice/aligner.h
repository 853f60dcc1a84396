#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellumora::voice {

// Finds where in the script the reader is from the words recognised so far. Recognition is
// imperfect and readers stray, so a place is taken only when several recent words agree:
// - words read in order move it on, one word at a time or over a few words left out;
// - a place further away (a skipped sentence or paragraph, the reader starting a part again)
//   must match well, better than any other far place, and then the reader must read on from
//   it, before the place jumps there;
// - words that match nothing (an ad-lib) leave the place where it is; after a while the
//   reader counts as lost until the words match again.
class Aligner
{
public:
    enum class State { Waiting, Following, Lost };

    // How many words the reader may leave out without a jump: about a line.
    static constexpr int kLeftOutWords = 8;
    // How far back a place may move without a jump, in words: a reader repeating a phrase.
    static constexpr int kWindowBack = 4;
    // The recent words compared with the script.
    static constexpr int kRecentWords = 8;
    // What one word matched in order adds to a score.
    static constexpr int kMatch = 2;
    // The score a jump needs: four words in order, or more with misses.
    static constexpr int kFarScore = 4 * kMatch;
    // Words heard since the last match after which the reader counts as lost.
    static constexpr int kLostAfterWords = 10;

    explicit Aligner(const QStringList &scriptWords = {});

    // Everything heard so far, final words and the current guess, in order: the latest
    // guess replaces the one before, so the list may shrink as well as grow.
    void hear(const QStringList &heard);
    // The reader went somewhere else by hand: the place starts from there.
    void reset(int position);

    // The index of the script word read last; -1 before the first.
    int position() const { return m_position; }
    State state() const { return m_state; }
    // The last move was a confirmed jump (a skip or a return), not reading on.
    bool jumped() const { return m_jumped; }

private:
    struct Candidate
    {
        int position = -1;
        int score = 0;
        int fresh = 0; // the score of the words heard since the reader was last placed firmly
    };
    // How well the recent words up to recent[anchor] match the script up to `end`, the
    // anchor matching script[end].
    int scoreAt(const QStringList &recent, qsizetype anchor, int end) const;
    void move(int position, qsizetype heardCount, bool jump);

    QStringList m_script;
    QHash<QString, QList<int>> m_occurrences;
    int m_position = -1;
    State m_state = State::Waiting;
    bool m_jumped = false;
    qsizetype m_heardAtLastMatch = 0;
    // The words heard when two or more of them last matched in order near the place.
    qsizetype m_heardAtFirmMatch = 0;
    // A jump that matched once, waiting for the reader to read on from there.
    struct PendingJump
    {
        int position = -1;
        qsizetype heardCount = 0;
    };
    std::optional<PendingJump> m_pendingJump;
};

} // namespace vellumora::voice
