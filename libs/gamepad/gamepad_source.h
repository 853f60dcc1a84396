#pragma once

#include <QString>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace vellumora::ui {

// One connected device as seen in the latest poll.
struct GamepadSnapshot
{
    int index = 0; // the device's slot: small, stable while it stays connected
    QString id;
    std::vector<bool> buttons;
    std::vector<double> axes; // -1 .. 1, except where a device reports otherwise
};

enum class GamepadConnection { Connected, Disconnected };

// Where the devices come from. Devices only offer their current state, so the poller
// asks once per frame and finds the press edges itself.
class GamepadSource
{
public:
    using ConnectionListener = std::function<void(GamepadConnection change, int index, const QString &id)>;

    virtual ~GamepadSource() = default;

    // False when the platform offers no device access at all.
    virtual bool isSupported() const = 0;
    // Refreshes the device states; connected devices only, in slot order. Connection
    // notices may be delivered from inside this call.
    virtual std::vector<GamepadSnapshot> poll() = 0;

    // Several pollers may share one source, so each gets its own listener id.
    virtual int addConnectionListener(ConnectionListener listener) = 0;
    virtual void removeConnectionListener(int listenerId) = 0;
};

// Listener bookkeeping for sources. A listener may add or remove listeners while it is
// being notified; one removed before its turn is not called.
class GamepadConnectionListeners
{
public:
    int add(GamepadSource::ConnectionListener listener)
    {
        m_listeners.emplace_back(++m_lastId, std::move(listener));
        return m_lastId;
    }
    void remove(int listenerId)
    {
        std::erase_if(m_listeners, [listenerId](const auto &entry) { return entry.first == listenerId; });
    }
    void notify(GamepadConnection change, int index, const QString &id) const
    {
        const auto listeners = m_listeners;
        for (const auto &[listenerId, listener] : listeners) {
            if (std::any_of(m_listeners.begin(), m_listeners.end(), [&](const auto &entry) { return entry.first == listenerId; }))
                listener(change, index, id);
        }
    }
    bool isEmpty() const { return m_listeners.empty(); }

private:
    std::vector<std::pair<int, GamepadSource::ConnectionListener>> m_listeners;
    int m_lastId = 0;
};

} // namespace vellumora::ui
