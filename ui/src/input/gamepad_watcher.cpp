/*
 * Owns a poller from the time the QML component is complete until destruction, and relays its
 * device changes as one signal. Listening is one subscription to button presses, and the stored
 * unsubscribe function doubles as the listening flag.
 */
#include "input/gamepad_watcher.h"
#include "core/log_categories.h"

#include "core/ui_services.h"

#include <QDebug>

namespace vellumora::ui {

GamepadWatcher::GamepadWatcher(QObject *parent) : QObject(parent) {}

GamepadWatcher::~GamepadWatcher()
{
    stopListening();
    if (m_poller)
        m_poller->cleanup();
}

void GamepadWatcher::componentComplete()
{
    // Until this runs there is no poller: the properties read false and 0, and listen() does
    // nothing.
    m_poller = UiServices::of(this)->newGamepadPoller();
    connect(m_poller.get(), &GamepadPoller::connectedGamepadsChanged, this, &GamepadWatcher::devicesChanged);
    connect(m_poller.get(), &GamepadPoller::supportedChanged, this, &GamepadWatcher::devicesChanged);
    m_poller->start();
    emit devicesChanged();
}

void GamepadWatcher::listen()
{
    if (!m_poller || m_unsubscribe)
        return;
    m_unsubscribe = m_poller->onButtonPress([this](const GamepadButton &press) {
        qCInfo(lcInput).noquote() << "Gamepad button assigned:" << press.buttonName << press.buttonIndex;
        stopListening();
        emit pressed(press.buttonIndex, press.buttonName);
    });
    emit listeningChanged();
}

void GamepadWatcher::stopListening()
{
    if (!m_unsubscribe)
        return;
    auto unsubscribe = std::move(m_unsubscribe);
    // Cleared before the call, so listening() is already false while the subscription is being
    // undone.
    m_unsubscribe = nullptr;
    unsubscribe();
    emit listeningChanged();
}

QString GamepadWatcher::displayName(const QVariant &buttonIndex)
{
    bool isNumber = false;
    const double index = buttonIndex.toDouble(&isNumber);
    // Null or non-numeric input is passed on as no button.
    return gamepadButtonDisplayName(buttonIndex.isNull() || !isNumber ? std::nullopt : std::optional<double>(index));
}

} // namespace vellumora::ui
