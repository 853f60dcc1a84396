#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace vellumora::ui {

// Lets a view hold the program's end while it asks the user about work not yet saved.
// The host asks mayQuit() when the window is to close; a view that held it calls quit()
// once the user has answered.
class QuitGuard : public QObject
{
    Q_OBJECT
public:
    // Answers true when it starts asking the user instead of letting the program end.
    using Hold = std::function<bool()>;

    explicit QuitGuard(QObject *parent = nullptr);

    // One holder at a time; it is forgotten when its owner goes away.
    void setHold(QObject *owner, Hold hold);
    void releaseHold(const QObject *owner);

    // False while a holder asks first.
    bool mayQuit();
    // The holder is done: the program ends.
    void quit();

signals:
    void quitConfirmed();

private:
    QPointer<QObject> m_owner;
    Hold m_hold;
};

} // namespace vellumora::ui
