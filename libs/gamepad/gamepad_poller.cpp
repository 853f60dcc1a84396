#include "gamepad/gamepad_poller.h"

#include "frames/frame_clock.h"

#include <QDebug>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vellumora::ui {

namespace {

// Indices are whole numbers in practice; anything else is shown as briefly as it reads back.
QString indexText(double index)
{
    // Below 1e15 a whole double converts to qint64 exactly. NaN and infinity must not reach the
    // cast, whose result would be undefined.
    if (std::isfinite(index) && index == std::trunc(index) && std::abs(index) < 1e15)
        return QString::number(qint64(index));
    return QString::number(index, 'g', QLocale::FloatingPointShortest);
}

struct ActivityPosition
{
    double value;
    int index;
    const char *name;
};

// Checked in this order; the first one within the tolerance wins.
constexpr ActivityPosition kActivityPositions[] = {
    {0.71, GAMEPAD_VIRTUAL_BUTTON_ACTIVITY_BASE + 1, "Activity Sensor Button 1"},
    {-1.0, GAMEPAD_ACTIVITY_SENSOR_BUTTON, "Activity Sensor Button 2"},
    {-0.43, GAMEPAD_VIRTUAL_BUTTON_ACTIVITY_BASE + 3, "Activity Sensor Button 3"},
    {0.14, GAMEPAD_VIRTUAL_BUTTON_ACTIVITY_BASE + 4, "Activity Sensor Button 4"},
};

bool activitySensorAtRest(double value)
{
    return std::abs(value - GAMEPAD_ACTIVITY_SENSOR_REST) < GAMEPAD_ACTIVITY_SENSOR_REST_TOLERANCE;
}

bool axisActive(double value)
{
    // Strictly greater: a stick at exactly 0.5 is not active yet.
    return std::abs(value) > GAMEPAD_AXIS_THRESHOLD;
}

// Compares slot and id in order and leaves out buttons and axes, so a mere state change does not
// count as a new device list. Lists of different length are unequal.
bool sameDevices(const std::vector<GamepadSnapshot> &a, const std::vector<GamepadSnapshot> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const GamepadSnapshot &x, const GamepadSnapshot &y) { return x.index == y.index && x.id == y.id; });
}

} // namespace

QString gamepadButtonName(double buttonIndex)
{
    // Tested before the cast to an array index: 23 is the last table entry, while 24, 2.5,
    // negative values and NaN go on to the "Button N" form.
    if (buttonIndex >= 0 && buttonIndex < double(GAMEPAD_BUTTON_NAMES.size()) && buttonIndex == std::trunc(buttonIndex))
        return QString::fromLatin1(GAMEPAD_BUTTON_NAMES[size_t(buttonIndex)]);
    return QStringLiteral("Button ") + indexText(buttonIndex);
}

QString gamepadAxisName(int axis)
{
    switch (axis) {
    case 0:
        return QStringLiteral("Left Stick X");
    case 1:
        return QStringLiteral("Left Stick Y");
    case 2:
        return QStringLiteral("Right Stick X");
    case 3:
        return QStringLiteral("Right Stick Y");
    case 4:
        return QStringLiteral("Activity Sensor");
    default:
        return QStringLiteral("Axis %1").arg(axis);
    }
}

QString gamepadButtonDisplayName(std::optional<double> buttonIndex)
{
    if (!buttonIndex)
        return QStringLiteral("None");
    return gamepadButtonName(*buttonIndex);
}

GamepadButton activitySensorPress(int gamepadIndex, double value)
{
    // Rounds to two decimals, halves upward: 0.7143 becomes 71.93, floor 71, so 0.71 and button
    // 2001; -0.4286 becomes -42.36, floor -43, so -0.43 and button 2003.
    const double rounded = std::floor(value * GAMEPAD_PRECISION_DIVISOR + 0.5) / GAMEPAD_PRECISION_DIVISOR;
    for (const ActivityPosition &position : kActivityPositions) {
        if (std::abs(rounded - position.value) < GAMEPAD_ACTIVITY_SENSOR_MATCH_TOLERANCE)
            return {gamepadIndex, double(position.index), QString::fromLatin1(position.name)};
    }
    // Computed in doubles on purpose: 0.29 gives 2028, as 0.29 * 100 is just below 29.
    const double index = GAMEPAD_VIRTUAL_BUTTON_ACTIVITY_BASE + std::floor(std::abs(rounded * GAMEPAD_PRECISION_DIVISOR));
    // The index loses the sign but the name keeps it: 0.5 and -0.5 both give 2050, named with 0.50
    // and -0.50.
    return {gamepadIndex, index, QStringLiteral("Activity Sensor (%1)").arg(rounded, 0, 'f', 2)};
}

GamepadPoller::GamepadPoller(GamepadSource &source, FrameClock &clock, QObject *parent) : QObject(parent), m_source(source), m_clock(clock)
{
    bindClock();
}

GamepadPoller::GamepadPoller(std::shared_ptr<GamepadSource> source, std::unique_ptr<FrameClock> clock, QObject *parent)
      : QObject(parent), m_ownedSource(std::move(source)), m_ownedClock(std::move(clock)), m_source(*m_ownedSource), m_clock(*m_ownedClock)
{
    bindClock();
}

GamepadPoller::~GamepadPoller()
{
    *m_alive = false;
    // The frame handler and the connection listener hold this, so the frame is cancelled and the
    // listener removed while the source and the clock still exist.
    cleanup();
}

void GamepadPoller::bindClock()
{
    m_clock.setFrameHandler([this] { pollStep(); });
}

void GamepadPoller::start()
{
    if (m_running)
        return;
    const bool supported = m_source.isSupported();
    if (supported != m_supported) {
        m_supported = supported;
        emit supportedChanged();
    }
    if (!m_supported)
        return;
    // Set before the first poll, so that a signal handler calling cleanup() during it is noticed
    // by the check before requestFrame().
    m_running = true;
    m_connectionListener = m_source.addConnectionListener(
        [this](GamepadConnection change, int index, const QString &id) { onConnection(change, index, id); });
    // The device list is right from the start; presses are only looked for from the first frame.
    const auto alive = m_alive;
    // Arrivals that the source reports inside poll() go through onConnection(), which emits the
    // change; refresh() then finds the same devices and only fills in their states. On a shared
    // source that already knew its devices no notice comes, and refresh() emits instead.
    refresh(m_source.poll());
    if (*alive && m_running)
        m_clock.requestFrame();
}

// The device list and the supported flag stay as they were, so connectedCount() goes on giving the
// last known number. After a restart subscribers have to register again.
void GamepadPoller::cleanup()
{
    m_clock.cancelFrame();
    m_running = false;
    // Zero stands for no listener, which makes a repeated cleanup() harmless.
    if (m_connectionListener != 0) {
        m_source.removeConnectionListener(m_connectionListener);
        m_connectionListener = 0;
    }
    m_subscribers.clear();
    // A restart begins from nothing pressed, like a fresh poller.
    m_previous.clear();
}

GamepadPoller::Unsubscribe GamepadPoller::onButtonPress(PressCallback callback)
{
    const int id = ++m_lastSubscriber;
    m_subscribers.emplace_back(id, std::move(callback));
    // Ids only count up, so calling this twice, or after a cleanup() and restart, cannot remove a
    // later subscriber.
    return [poller = QPointer<GamepadPoller>(this), id] {
        if (poller)
            std::erase_if(poller->m_subscribers, [id](const auto &entry) { return entry.first == id; });
    };
}

void GamepadPoller::refresh(std::vector<GamepadSnapshot> snapshots)
{
    // Compared before the move replaces the old list. The new one is stored even when the devices
    // are the same, since it carries fresh states, and before the signal, so handlers read the new
    // list.
    const bool changed = !sameDevices(m_connected, snapshots);
    m_connected = std::move(snapshots);
    if (changed)
        emit connectedGamepadsChanged();
}

void GamepadPoller::onConnection(GamepadConnection change, int index, const QString &id)
{
    const bool connected = change == GamepadConnection::Connected;
    qInfo().noquote() << (connected ? "Gamepad connected:" : "Gamepad disconnected:") << id;
    // Either way the slot starts over from nothing pressed: a device plugged back in while
    // a button is held gives a new press.
    m_previous.erase(index);

    const auto at
        = std::find_if(m_connected.begin(), m_connected.end(), [index](const GamepadSnapshot &pad) { return pad.index >= index; });
    const bool listed = at != m_connected.end() && at->index == index;
    if (connected) {
        if (listed && at->id == id)
            return;
        GamepadSnapshot pad;
        pad.index = index;
        pad.id = id;
        if (listed)
            *at = std::move(pad);
        else
            m_connected.insert(at, std::move(pad)); // its state arrives with the next poll
    } else {
        if (!listed)
            return;
        m_connected.erase(at);
    }
    emit connectedGamepadsChanged();
}

void GamepadPoller::deliver(const GamepadButton &press)
{
    qInfo().noquote() << QStringLiteral("Gamepad button pressed: %1 (index %2) on gamepad %3")
                             .arg(press.buttonName, indexText(press.buttonIndex))
                             .arg(press.gamepadIndex);
    const auto alive = m_alive;
    const auto subscribers = m_subscribers; // subscribers may subscribe or unsubscribe while called
    for (const auto &[id, callback] : subscribers) {
        // m_alive is tested first through the local copy, because m_running may be read only while
        // the poller exists.
        if (!*alive || !m_running)
            return;
        const int subscriber = id;
        // A subscriber removed by an earlier one during this press is skipped; one added meanwhile
        // is not in the copy and first hears the next press.
        if (std::none_of(m_subscribers.begin(), m_subscribers.end(), [subscriber](const auto &entry) { return entry.first == subscriber; }))
            continue;
        // An exception stays with its subscriber: the others still get the press, and pollStep()
        // still reaches its request for the next frame.
        try {
            callback(press);
        } catch (const std::exception &error) {
            qWarning().noquote() << "Error in gamepad button callback:" << error.what();
        } catch (...) {
            qWarning().noquote() << "Error in gamepad button callback: unknown exception";
        }
    }
}

void GamepadPoller::pollStep()
{
    if (!m_running)
        return;
    // A copy of the pointer, since the member itself is gone once a subscriber destroys the
    // poller.
    const auto alive = m_alive;
    m_polling = true;
    pollDevices();
    // Subscribers may have cleaned the poller up (no next frame) or destroyed it.
    if (!*alive)
        return;
    m_polling = false;
    if (m_running)
        m_clock.requestFrame();
}

void GamepadPoller::pollDevices()
{
    const auto alive = m_alive;
    const auto stopped = [&] { return !*alive || !m_running; };

    std::vector<GamepadSnapshot> pads = m_source.poll();
    if (stopped())
        return;
    // Passes a copy. The loop below walks its own pads, which callbacks changing m_connected
    // cannot disturb.
    refresh(pads);
    if (stopped())
        return;

    for (const GamepadSnapshot &pad : pads) {
        // A slot without a record starts with empty lists, read as nothing pressed, so a button
        // already held when its device appears gives a press. It is a copy because callbacks may
        // change m_previous.
        DeviceState previous;
        if (const auto it = m_previous.find(pad.index); it != m_previous.end())
            previous = it->second;

        for (size_t i = 0; i < pad.buttons.size(); ++i) {
            // The size test covers a button the earlier state did not have. A button held over
            // three frames gives one press, in the first.
            const bool wasPressed = i < previous.buttons.size() && previous.buttons[i];
            if (pad.buttons[i] && !wasPressed) {
                deliver({pad.index, double(i), gamepadButtonName(double(i))});
                if (stopped())
                    return;
            }
        }

        for (size_t a = 0; a < pad.axes.size(); ++a) {
            const double value = pad.axes[a];
            // A missing earlier reading counts as 0.0. For a stick that is the centre, so one
            // already pushed gives a press; for the sensor it is off rest, so none follows.
            const double before = a < previous.axes.size() ? previous.axes[a] : 0.0;
            std::optional<GamepadButton> press;
            if (a == size_t(GAMEPAD_ACTIVITY_SENSOR_AXIS)) {
                // Only leaving rest counts; a device first seen off rest counts as already moved.
                if (activitySensorAtRest(before) && !activitySensorAtRest(value))
                    press = activitySensorPress(pad.index, value);
            } else if (!axisActive(before) && axisActive(value)) {
                // Both directions share one index and differ only in name: axis 1 at -0.8 gives
                // 1001, "Left Stick Y Negative". Going from 0.8 to -0.8 between two frames gives
                // no press, as the axis was active in both.
                press = GamepadButton{pad.index, double(GAMEPAD_VIRTUAL_BUTTON_AXIS_BASE + int(a)),
                                      gamepadAxisName(int(a)) + (value > 0 ? QStringLiteral(" Positive") : QStringLiteral(" Negative"))};
            }
            if (press) {
                deliver(*press);
                if (stopped())
                    return;
            }
        }

        // Stored after the presses are delivered. If a subscriber stopped the poller, the returns
        // above skip this, so the cleared m_previous is not filled again.
        m_previous[pad.index] = DeviceState{pad.buttons, pad.axes};
    }
}

} // namespace vellumora::ui
