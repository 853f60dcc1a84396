#pragma once

namespace vellumora::voice {

// Moves the script so that the word being spoken comes onto the reading band, smoothly:
// at the reader's own pace, easing in and out, under a line a second unless the reader's
// skip was confirmed, and to nothing while the reader pauses (the band waits on the last
// word spoken). A hand on the controls takes over at once; following resumes only when asked.
// Time is given by the caller, in seconds, so a test can run it on a clock of its own.
class FollowController
{
public:
    // Lines a second the text moves at most while reading on, and after a confirmed skip.
    static constexpr double kReadingLinesPerSecond = 1.0;
    static constexpr double kSkipLinesPerSecond = 20.0;
    // How fast the speed may change, in lines a second per second.
    static constexpr double kReadingLinesPerSecond2 = 2.0;
    static constexpr double kSkipLinesPerSecond2 = 80.0;
    // The distance is made up in about this long, which sets the speed wanted.
    static constexpr double kCatchUpSeconds = 0.6;
    static constexpr double kSkipCatchUpSeconds = 0.25;
    // After a confirmed skip the reader reads on while the text catches up, and the place
    // found moves on fast as the words come in: the skip's limits hold this long at least.
    static constexpr double kSkipSeconds = 2.0;
    // The reader's pace is the target's average speed over about this long: the text moves at
    // that pace, and the distance left is made up on top of it.
    static constexpr double kPaceSeconds = 1.0;
    // Closer than this, the text is where it should be.
    static constexpr double kArrivedPx = 0.5;

    explicit FollowController(double lineHeightPx = 24) : m_lineHeight(lineHeightPx) {}

    void setLineHeight(double px) { m_lineHeight = px > 0 ? px : m_lineHeight; }
    // The offset at which the spoken word is on the band; `skip` when the reader's jump
    // there was confirmed, which lets the text move fast until it is there.
    void setTarget(double offset, bool skip);

    // The offset for the time `now`, from the offset shown now.
    double step(double offset, double now);
    double speed() const { return m_speed; } // pixels a second, signed

    // The reader scrolled, pressed a key or used a remote: the text stays where they put it.
    void takeOver();
    // Following again from where the text is.
    void resume();
    bool manual() const { return m_manual; }

private:
    double m_lineHeight;
    double m_target = 0;
    bool m_hasTarget = false;
    double m_paceFrom = 0; // the target when the pace was last measured
    double m_pace = 0; // pixels a second
    bool m_skipping = false;
    bool m_skipStarted = false;
    double m_skipUntil = 0;
    bool m_manual = false;
    double m_speed = 0;
    double m_lastTime = -1;
};

} // namespace vellumora::voice
