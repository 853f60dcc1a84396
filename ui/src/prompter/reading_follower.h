#pragma once

#include "prompter/script_view.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vellumora::ui {

// Keeps a second view of the script on the text the first one shows at its reading line,
// whatever each one's size and style: the follower's reading line is recomputed at once,
// in the same frame, whenever the leader's moves or either is laid out again.
class ReadingFollower : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vellumora::ui::ScriptView *leader READ leader WRITE setLeader NOTIFY leaderChanged FINAL)
    Q_PROPERTY(vellumora::ui::ScriptView *follower READ follower WRITE setFollower NOTIFY followerChanged FINAL)
    // Where the leader reads, from the top of its script.
    Q_PROPERTY(double leaderLine READ leaderLine WRITE setLeaderLine NOTIFY leaderLineChanged FINAL)
    // Where the follower must read to show the same text, from the top of its script.
    Q_PROPERTY(double followerLine READ followerLine NOTIFY followerLineChanged FINAL)
public:
    explicit ReadingFollower(QObject *parent = nullptr);

    ScriptView *leader() const { return m_leader; }
    void setLeader(ScriptView *leader);
    ScriptView *follower() const { return m_follower; }
    void setFollower(ScriptView *follower);
    double leaderLine() const { return m_leaderLine; }
    void setLeaderLine(double line);
    double followerLine() const { return m_followerLine; }

signals:
    void leaderChanged();
    void followerChanged();
    void leaderLineChanged();
    void followerLineChanged();

private:
    void watch(ScriptView *view);
    void recompute();

    QPointer<ScriptView> m_leader;
    QPointer<ScriptView> m_follower;
    double m_leaderLine = 0;
    double m_followerLine = 0;
};

} // namespace vellumora::ui
