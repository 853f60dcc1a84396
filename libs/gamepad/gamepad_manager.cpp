#include "gamepad/gamepad_manager.h"

#include <QDebug>

#include <algorithm>

namespace vellumora::ui {

GamepadManager::GamepadManager(PollerFactory factory, QObject *parent) : QObject(parent), m_factory(std::move(factory)) {}

GamepadManager::~GamepadManager()
{
    releasePoller();
}

void GamepadManager::registerAction(const QString &action, Handler handler)
{
    m_handlers.insert(action, std::move(handler));
}

void GamepadManager::unregisterAction(const QString &action)
{
    m_handlers.remove(action);
}

void GamepadManager::updateMapping(const CustomGamepadMapping &mapping)
{
    m_mapping = mapping;
}

void GamepadManager::startListening(const QObject *owner)
{
    // Set before the early return, so a second page takes over ownership without restarting the
    // poller.
    m_owner = owner;
    if (m_listening)
        return;
    std::unique_ptr<GamepadPoller> poller = m_factory ? m_factory() : nullptr;
    if (!poller)
        return;
    // Has to come before the check, because isSupported() is false until the poller was started.
    poller->start();
    if (!poller->isSupported()) {
        poller->cleanup();
        return;
    }
    m_poller = std::move(poller);
    m_unsubscribe = m_poller->onButtonPress([this](const GamepadButton &press) { dispatch(press); });
    m_listening = true;
    emit listeningChanged();
}

void GamepadManager::stopListening(const QObject *owner)
{
    // A null owner stops listening whoever started it.
    if (!m_listening || (owner && owner != m_owner))
        return;
    releasePoller();
    m_listening = false;
    qInfo().noquote() << "Gamepad manager stopped listening";
    emit listeningChanged();
}

void GamepadManager::releasePoller()
{
    if (m_unsubscribe) {
        m_unsubscribe();
        m_unsubscribe = nullptr;
    }
    if (!m_poller)
        return;
    // Cancels the pending frame and drops subscribers, so a poller waiting for deleteLater() takes
    // no further steps.
    m_poller->cleanup();
    // A handler may stop listening from inside the poller's own frame (an action that leaves
    // the page): the poller and its clock are still on the stack then, so they go later.
    if (m_poller->isPolling())
        m_poller.release()->deleteLater();
    else
        m_poller.reset();
}

void GamepadManager::dispatch(const GamepadButton &press)
{
    qInfo().noquote() << QStringLiteral("Gamepad manager received %1 (index %2) from gamepad %3")
                             .arg(press.buttonName)
                             .arg(press.buttonIndex)
                             .arg(press.gamepadIndex);
    // A record without a button holds nullopt, which equals no number, so it is passed over.
    const auto record = std::find_if(m_mapping.begin(), m_mapping.end(),
                                     [&](const GamepadMapping &mapping) { return mapping.buttonIndex == press.buttonIndex; });
    if (record == m_mapping.end())
        return;
    // Only the first matching record counts: if its action has no handler, later records for the
    // same button are not tried.
    const auto handler = m_handlers.constFind(record->action);
    if (handler == m_handlers.constEnd() || !*handler)
        return;
    // A copy: the handler may unregister itself or replace the table while it runs.
    const Handler run = *handler;
    run();
}

} // namespace vellumora::ui
