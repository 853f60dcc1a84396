import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// MIDI input: the switch, the port, where it listens or why it does not, and what each note
// or control runs. The rows exist, and the port list is refreshed, only while it is shown.
SettingsSection {
    id: section
    objectName: "midiSection"
    title: qsTr("settings.midiAssignments")

    ToggleSwitch {
        objectName: "midiSwitch"
        Layout.fillWidth: true
        text: qsTr("settings.midi")
        checked: PresenterPrefs.midi
        onToggled: PresenterPrefs.midi = checked
    }
    DropDownList {
        objectName: "midiPortList"
        label: qsTr("settings.midiPortList")
        Layout.fillWidth: true
        visible: MidiInput.ports.length > 0
        model: MidiInput.ports
        currentIndex: {
            const wanted = MidiInput.running ? MidiInput.port : PresenterPrefs.midiPort
            for (let i = 0; i < MidiInput.ports.length; ++i)
                if (MidiInput.ports[i] === wanted) return i
            return -1
        }
        // The chosen port stays named while it is unplugged.
        displayText: currentIndex < 0 ? PresenterPrefs.midiPort : currentText
        onActivated: PresenterPrefs.midiPort = currentText
    }
    Label {
        objectName: "midiStatus"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontSecondary
        color: PresenterPrefs.midi && MidiInput.problem !== "" ? Theme.error : Theme.textCaption
        text: {
            const names = {port: MidiInput.port, error: MidiInput.error}
            if (MidiInput.running)
                return I18nStore.fill(qsTr("settings.midiListening"), names)
            if (PresenterPrefs.midi) {
                switch (MidiInput.problem) {
                case "unavailable": return I18nStore.fill(qsTr("settings.midiUnavailable"), names)
                case "missing": return I18nStore.fill(qsTr("settings.midiPortMissing"), names)
                case "gone": return I18nStore.fill(qsTr("settings.midiPortGone"), names)
                case "openFailed": return I18nStore.fill(qsTr("settings.midiOpenFailed"), names)
                case "failed": return I18nStore.fill(qsTr("settings.midiFailed"), names)
                }
            }
            if (MidiInput.ports.length === 0)
                return qsTr("settings.midiNoPorts")
            return PresenterPrefs.midi ? qsTr("settings.midiChoosePort") : ""
        }
    }

    Timer {
        interval: 2000
        repeat: true
        triggeredOnStart: true
        running: section.visible
        onTriggered: MidiInput.refreshPorts()
    }

    Loader {
        Layout.fillWidth: true
        Layout.topMargin: Theme.spaceS
        active: section.visible
        sourceComponent: ColumnLayout {
            spacing: Theme.spaceM
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                opacity: 0.8
                text: qsTr("settings.midiInstructions")
            }
            BindingSection {
                resetName: "resetMidi"
                resetText: qsTr("settings.midiReset")
                onReset: PresenterPrefs.resetMidiMappings()

                Repeater {
                    model: BindingRowModel { entries: PresenterPrefs.midiMappings }
                    delegate: MidiControl {}
                }
            }
        }
    }
}
