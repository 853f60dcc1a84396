/*
 * Translates the leader's reading line into the follower's with correspondingHeight(), from the
 * layouts of both views. The setters store a changed value, announce it and then call recompute(),
 * which a view's laidOut signal triggers too.
 */
#include "prompter/reading_follower.h"

#include "prompter/script_layout.h"
#include "prompter/script_view.h"

namespace vellumora::ui {

ReadingFollower::ReadingFollower(QObject *parent) : QObject(parent) {}

void ReadingFollower::setLeader(ScriptView *leader)
{
    if (leader == m_leader)
        return;
    // A view that was replaced must no longer trigger recomputation.
    if (m_leader)
        disconnect(m_leader, nullptr, this, nullptr);
    m_leader = leader;
    watch(leader);
    emit leaderChanged();
    recompute();
}

void ReadingFollower::setFollower(ScriptView *follower)
{
    if (follower == m_follower)
        return;
    if (m_follower)
        disconnect(m_follower, nullptr, this, nullptr);
    m_follower = follower;
    watch(follower);
    emit followerChanged();
    recompute();
}

void ReadingFollower::setLeaderLine(double line)
{
    if (line == m_leaderLine)
        return;
    m_leaderLine = line;
    emit leaderLineChanged();
    recompute();
}

void ReadingFollower::watch(ScriptView *view)
{
    if (view)
        connect(view, &ScriptView::laidOut, this, &ReadingFollower::recompute);
}

void ReadingFollower::recompute()
{
    // A QPointer turns null when its view is destroyed; the last followerLine then stays.
    if (!m_leader || !m_follower)
        return;
    const double line = correspondingHeight(m_leader->layout(), m_follower->layout(), m_leaderLine);
    // An unchanged result emits nothing, so bindings are not evaluated again.
    if (line == m_followerLine)
        return;
    m_followerLine = line;
    emit followerLineChanged();
}

} // namespace vellumora::ui
