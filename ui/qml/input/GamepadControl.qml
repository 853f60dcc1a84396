import QtQuick
import Vellumora
import Vellumora.Core

// One action's gamepad button: click the field, press a button on the device.
BindingRow {
    id: row

    required property var binding
    signal change(string action, var buttonIndex)

    kind: "gamepad"
    icon: "gamepad-variant"
    shown: watcher.displayName(binding ? binding.buttonIndex : null)
    bound: binding && binding.buttonIndex !== null && binding.buttonIndex !== undefined
    capturing: watcher.listening
    clearable: shown !== "None"
    field.font.weight: Font.Medium

    GamepadWatcher {
        id: watcher
        onPressed: (buttonIndex, name) => row.change(row.action, buttonIndex)
    }

    onCaptureRequested: {
        if (!watcher.supported) {
            tell("Gamepad API not supported in this browser")
            return
        }
        if (watcher.connectedCount === 0) {
            tell("No gamepads connected. Please connect a gamepad and try again.")
            return
        }
        errorMessage = ""
        watcher.listen()
    }
    onCaptureLeft: watcher.stopListening()
    onCleared: change(action, null)
}
