/*
 * Reads gamepads and joysticks through SDL and hands them out as snapshots in numbered slots. Each
 * poll() lets SDL update, brings the list of open devices in line with those present, notifying
 * listeners of the differences, and then takes a snapshot of every open device. Game controllers
 * are put into the standard button order; other joysticks keep their own order, with hats added as
 * buttons. SDL's initialisation is counted in plain static variables shared by all sources, so
 * they belong on one thread.
 */
#include "gamepad/sdl_gamepad_source.h"

#include <SDL.h>

#include <algorithm>
#include <array>

namespace vellumora::ui {

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK;

// SDL is process-wide; every source shares one initialisation.
int s_users = 0;
bool s_initialised = false;
QString s_initError;

void acquireSdl()
{
    // Only the first source initialises SDL. A failed attempt is counted too, so each release has
    // its acquire, and the next attempt comes only after all sources are gone.
    if (s_users++ > 0)
        return;
    // Keep reading devices while another application has the focus (the operator often
    // works the prompter from a remote while the window is in the background).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL would otherwise take over SIGINT and SIGTERM and turn them into quit events
    // that nobody reads, so the application could no longer be interrupted.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The signal hint has to be set before this call, because SDL reads it while initialising.
    s_initialised = SDL_InitSubSystem(kSubsystems) == 0;
    if (!s_initialised) {
        s_initError = QString::fromUtf8(SDL_GetError());
        return;
    }
    s_initError.clear();
    // States are read directly each frame; queued events would only pile up unread.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
}

void releaseSdl()
{
    if (--s_users > 0)
        return;
    // SDL_WasInit(0) returns all subsystems still in use, so the full SDL_Quit() runs only when
    // nothing else in the process needs SDL.
    if (s_initialised) {
        SDL_QuitSubSystem(kSubsystems);
        if (SDL_WasInit(0) == 0)
            SDL_Quit();
    }
    s_initialised = false;
}

double axisValue(Sint16 raw)
{
    // Raw values run from -32768 to 32767. Dividing by 32767 makes the upper end exactly 1.0; the
    // lower end comes out just under -1 and is clamped.
    return std::clamp(double(raw) / 32767.0, -1.0, 1.0);
}

QString hex4(Uint16 value)
{
    // Pads with zeros to four digits: 92 becomes "005c".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

// Standard layout order; the triggers (6, 7) are read from their axes.
constexpr std::array<SDL_GameControllerButton, 23> kStandardButtons{
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_TOUCHPAD,
    SDL_CONTROLLER_BUTTON_MISC1,
    SDL_CONTROLLER_BUTTON_PADDLE1,
    SDL_CONTROLLER_BUTTON_PADDLE2,
    SDL_CONTROLLER_BUTTON_PADDLE3,
    SDL_CONTROLLER_BUTTON_PADDLE4,
};

// The order matches gamepadAxisName() for axes 0 to 3. The triggers are left out, as they are
// reported as buttons 6 and 7.
constexpr std::array<SDL_GameControllerAxis, 4> kStandardAxes{
    SDL_CONTROLLER_AXIS_LEFTX,
    SDL_CONTROLLER_AXIS_LEFTY,
    SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY,
};

} // namespace

struct SdlGamepadSource::Private
{
    struct Device
    {
        SDL_JoystickID instance = -1;
        int slot = 0;
        QString id;
        SDL_GameController *controller = nullptr; // null: read as a raw joystick
        // When controller is set, this is borrowed from it and must not be closed separately.
        SDL_Joystick *joystick = nullptr;
    };

    std::vector<Device> devices; // in slot order
    std::vector<SDL_JoystickID> unopenable; // tried once; retrying every frame would only repeat the failure
    GamepadConnectionListeners listeners;

    // Closing a controller also closes its joystick, so only one of the two is closed. Clearing
    // the pointers makes a second call do nothing.
    static void close(Device &device)
    {
        if (device.controller)
            SDL_GameControllerClose(device.controller);
        else if (device.joystick)
            SDL_JoystickClose(device.joystick);
        device.controller = nullptr;
        device.joystick = nullptr;
    }

    // The lowest unused number: slots 0, 1 and 3 give 2, slots 0 and 1 give 2, an empty list gives
    // 0. This relies on the list staying sorted.
    int freeSlot() const
    {
        int slot = 0;
        for (const Device &device : devices) { // sorted by slot
            if (device.slot != slot)
                break;
            ++slot;
        }
        return slot;
    }

    void updateDeviceList();
    static GamepadSnapshot snapshot(const Device &device);
};

void SdlGamepadSource::Private::updateDeviceList()
{
    // The instance id identifies a device for as long as it is connected. The device index may
    // shift when devices come and go, so it is used only within this call, to open new ones.
    std::vector<std::pair<SDL_JoystickID, int>> present; // instance id, device index
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        if (instance >= 0)
            present.emplace_back(instance, i);
    }
    const auto isPresent = [&present](SDL_JoystickID instance) {
        return std::any_of(present.begin(), present.end(), [instance](const auto &p) { return p.first == instance; });
    };
    // A device plugged in again gets a new instance id, so it is tried afresh and the old id need
    // not be kept.
    std::erase_if(unopenable, [&](SDL_JoystickID instance) { return !isPresent(instance); });

    // Removals first, so a device that comes back at once gets its old slot again.
    std::vector<Device> removed;
    for (auto it = devices.begin(); it != devices.end();) {
        if (isPresent(it->instance) && SDL_JoystickGetAttached(it->joystick)) {
            ++it;
        } else {
            // Copied out first and reported afterwards, so listeners run only when all lost
            // devices have left the list.
            removed.push_back(*it);
            it = devices.erase(it);
        }
    }
    for (Device &device : removed) {
        close(device);
        listeners.notify(GamepadConnection::Disconnected, device.slot, device.id);
    }

    // New devices in instance id order, which is the order SDL saw them in.
    std::sort(present.begin(), present.end());
    for (const auto &[instance, deviceIndex] : present) {
        const bool known = std::any_of(devices.begin(), devices.end(), [instance](const Device &d) { return d.instance == instance; });
        if (known || std::find(unopenable.begin(), unopenable.end(), instance) != unopenable.end())
            continue;
        Device device;
        device.instance = instance;
        // Opening as a controller gives the standard layout. If that fails, the device is still
        // tried as a raw joystick below, and the null controller makes snapshot() read it that
        // way.
        if (SDL_IsGameController(deviceIndex)) {
            device.controller = SDL_GameControllerOpen(deviceIndex);
            if (device.controller)
                device.joystick = SDL_GameControllerGetJoystick(device.controller);
        }
        if (!device.joystick) {
            device.controller = nullptr;
            device.joystick = SDL_JoystickOpen(deviceIndex);
        }
        if (!device.joystick) {
            unopenable.push_back(instance);
            continue;
        }
        const char *name = device.controller ? SDL_GameControllerName(device.controller) : SDL_JoystickName(device.joystick);
        // Gives, for example, "Pad (STANDARD GAMEPAD Vendor: 005c Product: 0001)", or the same
        // without the two capital words for a raw joystick. The one arg() call fills all places at
        // once, so a percent sign in a device name is not taken for a placeholder.
        device.id = QStringLiteral("%1 (%2Vendor: %3 Product: %4)")
                        .arg(name ? QString::fromUtf8(name) : QStringLiteral("Unknown device"),
                             device.controller ? QStringLiteral("STANDARD GAMEPAD ") : QString(),
                             hex4(SDL_JoystickGetVendor(device.joystick)), hex4(SDL_JoystickGetProduct(device.joystick)));
        device.slot = freeSlot();
        // Inserting before the first higher slot keeps the order that freeSlot() and the poller's
        // list search depend on.
        const auto at = std::find_if(devices.begin(), devices.end(), [&](const Device &d) { return d.slot > device.slot; });
        devices.insert(at, device);
        listeners.notify(GamepadConnection::Connected, device.slot, device.id);
    }
}

GamepadSnapshot SdlGamepadSource::Private::snapshot(const Device &device)
{
    GamepadSnapshot snapshot;
    snapshot.index = device.slot;
    snapshot.id = device.id;
    if (SDL_GameController *controller = device.controller) {
        snapshot.buttons.reserve(kStandardButtons.size());
        // The two INVALID entries add false as placeholders, so later buttons keep their standard
        // index and positions 6 and 7 exist to be overwritten below.
        for (const SDL_GameControllerButton button : kStandardButtons)
            snapshot.buttons.push_back(button != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(controller, button) != 0);
        // Pressed from just over half way: raw 16384 gives 0.50002 and counts, 16383 gives 0.49998
        // and does not.
        snapshot.buttons[6] = axisValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) > 0.5;
        snapshot.buttons[7] = axisValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) > 0.5;
        for (const SDL_GameControllerAxis axis : kStandardAxes)
            snapshot.axes.push_back(axisValue(SDL_GameControllerGetAxis(controller, axis)));
        return snapshot;
    }

    SDL_Joystick *joystick = device.joystick;
    // SDL reports an error as a negative count; raising it to 0 keeps the conversion to size_t
    // below from becoming huge.
    const int buttons = std::max(0, SDL_JoystickNumButtons(joystick));
    const int hats = std::max(0, SDL_JoystickNumHats(joystick));
    const int axes = std::max(0, SDL_JoystickNumAxes(joystick));
    snapshot.buttons.reserve(size_t(buttons) + 4 * size_t(hats));
    for (int i = 0; i < buttons; ++i)
        snapshot.buttons.push_back(SDL_JoystickGetButton(joystick, i) != 0);
    // Each hat adds four buttons after the real ones: with 12 buttons, the first hat takes 12 to
    // 15 as up, down, left, right, and a second starts at 16. A diagonal sets two bits and so
    // presses two buttons.
    for (int h = 0; h < hats; ++h) {
        const Uint8 hat = SDL_JoystickGetHat(joystick, h);
        snapshot.buttons.push_back((hat & SDL_HAT_UP) != 0);
        snapshot.buttons.push_back((hat & SDL_HAT_DOWN) != 0);
        snapshot.buttons.push_back((hat & SDL_HAT_LEFT) != 0);
        snapshot.buttons.push_back((hat & SDL_HAT_RIGHT) != 0);
    }
    snapshot.axes.reserve(size_t(axes));
    for (int i = 0; i < axes; ++i)
        snapshot.axes.push_back(axisValue(SDL_JoystickGetAxis(joystick, i)));
    return snapshot;
}

SdlGamepadSource::SdlGamepadSource() : d(std::make_unique<Private>())
{
    acquireSdl();
}

SdlGamepadSource::~SdlGamepadSource()
{
    // Devices must be closed before releaseSdl(), which may shut SDL down if this is the last
    // source.
    if (s_initialised) {
        for (Private::Device &device : d->devices)
            Private::close(device);
    }
    d->devices.clear();
    releaseSdl();
}

bool SdlGamepadSource::isSupported() const
{
    return s_initialised;
}

QString SdlGamepadSource::initError() const
{
    return s_initialised ? QString() : s_initError;
}

std::vector<GamepadSnapshot> SdlGamepadSource::poll()
{
    std::vector<GamepadSnapshot> snapshots;
    if (!s_initialised)
        return snapshots;
    // Reads the devices and detects arrivals and removals (events are switched off).
    SDL_GameControllerUpdate();
    // Runs before the snapshots, so they include devices that just arrived and leave out those
    // just closed.
    d->updateDeviceList();
    snapshots.reserve(d->devices.size());
    for (const Private::Device &device : d->devices)
        snapshots.push_back(Private::snapshot(device));
    return snapshots;
}

int SdlGamepadSource::addConnectionListener(ConnectionListener listener)
{
    return d->listeners.add(std::move(listener));
}

void SdlGamepadSource::removeConnectionListener(int listenerId)
{
    // An id that is not registered is ignored.
    d->listeners.remove(listenerId);
}

} // namespace vellumora::ui
