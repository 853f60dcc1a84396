import QtQuick
import Vellumora
import Vellumora.Core

// One action's key binding: click the field, press the keys.
BindingRow {
    id: row

    required property var binding
    signal change(string action, var definition)

    property bool recording: false

    kind: "hotkey"
    icon: "keyboard"
    // Key and modifier names as the user's language writes them on keyboards.
    readonly property var keyNames: ({
        "Space": qsTr("hotkeys.keyNames.space"), "Page Up": qsTr("hotkeys.keyNames.pageUp"),
        "Page Down": qsTr("hotkeys.keyNames.pageDown"), "Home": qsTr("hotkeys.keyNames.home"),
        "End": qsTr("hotkeys.keyNames.end"), "Esc": qsTr("hotkeys.keyNames.escape"), "Enter": qsTr("hotkeys.keyNames.enter"),
        "Tab": qsTr("hotkeys.keyNames.tab"), "Backspace": qsTr("hotkeys.keyNames.backspace"),
        "Delete": qsTr("hotkeys.keyNames.delete"), "Ctrl": qsTr("hotkeys.keyNames.ctrl"), "Alt": qsTr("hotkeys.keyNames.alt"),
        "Shift": qsTr("hotkeys.keyNames.shift")
    })
    shown: HotkeyManager.getKeyDisplayName(binding || {}, keyNames)
    placeholder: recording ? qsTr("hotkeys.pressAnyKey") : qsTr("hotkeys.clickToSet")
    bound: binding && binding.key !== ""
    capturing: recording
    takesKeys: true
    field.font.family: "monospace"
    field.font.bold: true

    onCaptureRequested: {
        errorMessage = ""
        recording = true
    }
    onCaptureLeft: {
        recording = false
        errorMessage = ""
    }
    onKeyPressed: (event) => {
        if (!recording)
            return
        const record = HotkeyManager.recordKey(event.key, event.text, event.modifiers, action, description)
        if (!record)
            return
        if (HotkeyManager.isKeyInUse(record, action)) {
            tell("This key combination is already in use")
            return
        }
        recording = false
        change(action, record)
    }
    onCleared: change(action, {key: "", action: action, description: description})
}
