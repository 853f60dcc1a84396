#pragma once

#include "gamepad/gamepad_source.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vellumora::ui {

class FrameClock;

// Sticks and the activity sensor become virtual buttons in one index space with the
// physical buttons: 1000 + axis for a stick pushed past the threshold either way, 2000 + k
// for a position of the activity sensor.
inline constexpr double GAMEPAD_AXIS_THRESHOLD = 0.5;
inline constexpr double GAMEPAD_PRECISION_DIVISOR = 100;
inline constexpr int GAMEPAD_VIRTUAL_BUTTON_AXIS_BASE = 1000;
inline constexpr int GAMEPAD_VIRTUAL_BUTTON_ACTIVITY_BASE = 2000;
inline constexpr int GAMEPAD_ACTIVITY_SENSOR_BUTTON = 2002;
inline constexpr int GAMEPAD_ACTIVITY_SENSOR_AXIS = 9;
inline constexpr double GAMEPAD_ACTIVITY_SENSOR_REST = 3.29;
inline constexpr double GAMEPAD_ACTIVITY_SENSOR_REST_TOLERANCE = 0.1;
inline constexpr double GAMEPAD_ACTIVITY_SENSOR_MATCH_TOLERANCE = 0.05;
// How long an assignment row shows its error message.
inline constexpr int GAMEPAD_MESSAGE_TIMEOUT = 3000;

// By physical button index, in the standard layout.
inline constexpr std::array<const char *, 24> GAMEPAD_BUTTON_NAMES{
    "A/X Button",       "B/Circle Button",  "X/Square Button",  "Y/Triangle Button", "Left Bumper",      "Right Bumper",
    "Left Trigger",     "Right Trigger",    "Select/Share",     "Start/Options",     "Left Stick Click", "Right Stick Click",
    "D-pad Up",         "D-pad Down",       "D-pad Left",       "D-pad Right",       "Home/PS Button",   "Touchpad Click",
    "Special Button 1", "Special Button 2", "Special Button 3", "Special Button 4",  "Special Button 5", "Special Button 6",
};

// A press as delivered to subscribers.
struct GamepadButton
{
    int gamepadIndex = 0; // the device's slot
    double buttonIndex = 0; // in the shared index space
    QString buttonName;

    friend bool operator==(const GamepadButton &, const GamepadButton &) = default;
};

// The table name of a physical button, else "Button N".
QString gamepadButtonName(double buttonIndex);
// "Left Stick X" ... "Axis 8", else "Axis N".
QString gamepadAxisName(int axis);
// What an assignment row shows: "None", the table name, or "Button N" (virtual indices too).
QString gamepadButtonDisplayName(std::optional<double> buttonIndex);
// The press an activity sensor position gives when it leaves rest.
GamepadButton activitySensorPress(int gamepadIndex, double value);

// Watches the devices of a source once per frame and turns edges into presses: a button
// going down, a stick crossing the threshold, the activity sensor leaving rest. Every
// poller keeps its own previous state, so each sees every edge once.
class GamepadPoller : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool supported READ isSupported NOTIFY supportedChanged FINAL)
    Q_PROPERTY(int connectedCount READ connectedCount NOTIFY connectedGamepadsChanged FINAL)
public:
    using PressCallback = std::function<void(const GamepadButton &)>;
    using Unsubscribe = std::function<void()>;

    // The clock is dedicated to this poller; both must outlive it.
    GamepadPoller(GamepadSource &source, FrameClock &clock, QObject *parent = nullptr);
    // The same, keeping the source and the clock alive for as long as the poller lives.
    GamepadPoller(std::shared_ptr<GamepadSource> source, std::unique_ptr<FrameClock> clock, QObject *parent = nullptr);
    ~GamepadPoller() override;

    // Starts polling once per frame. Does nothing when already started; without device
    // access it only records that and does not poll.
    void start();
    bool isStarted() const { return m_running; }
    // False until started.
    bool isSupported() const { return m_supported; }
    const std::vector<GamepadSnapshot> &connectedGamepads() const { return m_connected; }
    int connectedCount() const { return int(m_connected.size()); }
    // True while a frame's poll step runs, subscribers included.
    bool isPolling() const { return m_polling; }

    // Subscribers are called in subscription order. The returned operation removes the
    // subscriber again; it is safe to call after the poller is gone.
    Unsubscribe onButtonPress(PressCallback callback);
    // Stops polling and listening for connections and drops all subscribers.
    void cleanup();

signals:
    void supportedChanged();
    void connectedGamepadsChanged();

private:
    struct DeviceState
    {
        std::vector<bool> buttons;
        std::vector<double> axes;
    };

    void bindClock();
    void pollStep();
    void pollDevices();
    void refresh(std::vector<GamepadSnapshot> snapshots);
    void onConnection(GamepadConnection change, int index, const QString &id);
    void deliver(const GamepadButton &press);

    std::shared_ptr<GamepadSource> m_ownedSource;
    std::unique_ptr<FrameClock> m_ownedClock;
    GamepadSource &m_source;
    FrameClock &m_clock;

    bool m_running = false;
    bool m_supported = false;
    bool m_polling = false;
    int m_connectionListener = 0;
    std::vector<GamepadSnapshot> m_connected;
    std::map<int, DeviceState> m_previous; // by slot
    std::vector<std::pair<int, PressCallback>> m_subscribers;
    int m_lastSubscriber = 0;
    // Cleared when the poller is destroyed, so a step interrupted by that stops at once.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vellumora::ui
