import QtQuick
import Vellumora
import Vellumora.Core

// One action's MIDI note or control: click the field, then press or move it on the device.
// A note or control another action already has is refused, and the row says which.
BindingRow {
    id: row

    required property var binding
    readonly property var trigger: binding ? binding.trigger : null

    kind: "midi"
    icon: "midi"
    shown: watcher.listening ? qsTr("settings.midiWaiting")
           : !bound ? qsTr("settings.midiNone")
           : I18nStore.fill(trigger.kind === "note" ? qsTr("settings.midiNote") : qsTr("settings.midiControl"),
                            {number: trigger.number, channel: trigger.channel + 1})
    bound: trigger !== null && trigger !== undefined
    capturing: watcher.listening
    field.font.weight: Font.Medium

    MidiWatcher {
        id: watcher
        onTaken: (learned) => {
            const owner = PresenterPrefs.updateMidiMapping(row.action, learned)
            if (owner !== "")
                row.tell(I18nStore.fill(qsTr("settings.midiInUse"), {action: owner}))
        }
    }

    onCaptureRequested: {
        errorMessage = ""
        if (!watcher.listen(action))
            tell(qsTr("settings.midiNotListening"))
    }
    onCaptureLeft: watcher.stopListening()
    onCleared: PresenterPrefs.updateMidiMapping(action, null)
}
