#pragma once

#include "gamepad/gamepad_source.h"

#include <map>

namespace vellumora::ui {

// Devices whose state the test sets by hand; connection notices go out as soon as a
// device is plugged in or out, between frames, as the platform sends them.
class FakeSource final : public GamepadSource
{
public:
    bool supported = true;

    bool isSupported() const override { return supported; }
    std::vector<GamepadSnapshot> poll() override
    {
        std::vector<GamepadSnapshot> pads;
        for (const auto &[slot, pad] : m_pads)
            pads.push_back(pad);
        return pads;
    }
    int addConnectionListener(ConnectionListener listener) override { return m_listeners.add(std::move(listener)); }
    void removeConnectionListener(int listenerId) override { m_listeners.remove(listenerId); }
    bool hasListeners() const { return !m_listeners.isEmpty(); }

    GamepadSnapshot &plug(int slot, size_t buttons = 17, size_t axes = 4)
    {
        GamepadSnapshot pad;
        pad.index = slot;
        pad.id = QStringLiteral("Fake pad %1").arg(slot);
        pad.buttons.assign(buttons, false);
        pad.axes.assign(axes, 0.0);
        GamepadSnapshot &stored = m_pads[slot] = pad;
        m_listeners.notify(GamepadConnection::Connected, slot, pad.id);
        return stored;
    }
    void unplug(int slot)
    {
        const QString id = m_pads.at(slot).id;
        m_pads.erase(slot);
        m_listeners.notify(GamepadConnection::Disconnected, slot, id);
    }
    GamepadSnapshot &pad(int slot) { return m_pads.at(slot); }

private:
    std::map<int, GamepadSnapshot> m_pads;
    GamepadConnectionListeners m_listeners;
};

} // namespace vellumora::ui
