#pragma once

#include "gamepad/gamepad_source.h"

#include <memory>

namespace vellumora::ui {

// Devices through SDL. Controllers SDL has a mapping for are reported in the standard
// layout (buttons 0-17 as named in GAMEPAD_BUTTON_NAMES, 18-22 for misc and paddles; axes
// left X, left Y, right X, right Y); any other device with its raw buttons, then four
// d-pad buttons (up, down, left, right) per hat, and its raw axes.
//
// SDL is initialised by the first instance and shut down with the last one. Every
// instance opens the devices for itself, so instances do not disturb each other, but one
// instance shared by all pollers keeps slot numbers consistent between them.
class SdlGamepadSource final : public GamepadSource
{
public:
    SdlGamepadSource();
    ~SdlGamepadSource() override;
    SdlGamepadSource(const SdlGamepadSource &) = delete;
    SdlGamepadSource &operator=(const SdlGamepadSource &) = delete;

    bool isSupported() const override;
    // Why SDL could not be started; empty when it was.
    QString initError() const;

    std::vector<GamepadSnapshot> poll() override;

    int addConnectionListener(ConnectionListener listener) override;
    void removeConnectionListener(int listenerId) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vellumora::ui
