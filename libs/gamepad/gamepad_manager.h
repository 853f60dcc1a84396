#pragma once

#include "gamepad/gamepad_mapping.h"
#include "gamepad/gamepad_poller.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

namespace vellumora::ui {

// Runs the actions assigned to gamepad buttons while listening. Which action a press runs
// is looked up at press time: the first record of the assignment map, in map order, with
// that button index, whichever device the press came from.
class GamepadManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool listening READ isListening NOTIFY listeningChanged FINAL)
public:
    using Handler = std::function<void()>;
    // Makes the manager's own poller each time listening starts.
    using PollerFactory = std::function<std::unique_ptr<GamepadPoller>()>;

    explicit GamepadManager(PollerFactory factory, QObject *parent = nullptr);
    ~GamepadManager() override;

    void registerAction(const QString &action, Handler handler);
    void unregisterAction(const QString &action);
    void updateMapping(const CustomGamepadMapping &mapping);
    const CustomGamepadMapping &mapping() const { return m_mapping; }

    // Without device access the manager quietly stays not listening.
    // A page listens as owner: a page going away late cannot stop its successor's listening.
    Q_INVOKABLE void startListening(const QObject *owner = nullptr);
    Q_INVOKABLE void stopListening(const QObject *owner = nullptr);
    bool isListening() const { return m_listening; }

signals:
    void listeningChanged();

private:
    void dispatch(const GamepadButton &press);
    void releasePoller();

    PollerFactory m_factory;
    QHash<QString, Handler> m_handlers;
    CustomGamepadMapping m_mapping;
    bool m_listening = false;
    const QObject *m_owner = nullptr;
    std::unique_ptr<GamepadPoller> m_poller;
    GamepadPoller::Unsubscribe m_unsubscribe;
};

} // namespace vellumora::ui
