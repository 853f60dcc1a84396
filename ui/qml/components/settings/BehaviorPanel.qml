import QtQuick
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// The scroll speed and its limits, and how playback starts.
ColumnLayout {
    objectName: "behaviorPanel"
    spacing: 24

    SettingsSection {
        Layout.topMargin: 16
        title: qsTr("settings.scrollSpeed")
        SliderControl {
            objectName: "speedSlider"
            Layout.fillWidth: true
            label: qsTr("settings.scrollSpeed")
            min: PrefsStore.speedMin; max: PrefsStore.speedMax; step: 5
            thumbLabel: true
            modelValue: PrefsStore.speedPxPerSec
            onValueUpdated: (value) => PrefsStore.speedPxPerSec = value
            onChange: PrefsStore.saveAndApply()
        }
        Flow {
            Layout.fillWidth: true
            spacing: 16
            // The limits never cross and never go below 10 px/s, so the speed, moved
            // inside them, always stays valid.
            NumberField {
                objectName: "speedMinField"
                label: qsTr("settings.speedMin")
                suffix: "px/s"
                value: PrefsStore.speedMin
                lowest: 10
                highest: Math.min(100, PrefsStore.speedMax)
                onCommitted: (value) => {
                    PrefsStore.speedMin = value
                    PrefsStore.speedPxPerSec = Math.max(value, PrefsStore.speedPxPerSec)
                    PrefsStore.saveAndApply()
                }
            }
            NumberField {
                objectName: "speedMaxField"
                label: qsTr("settings.speedMax")
                suffix: "px/s"
                value: PrefsStore.speedMax
                lowest: Math.max(10, PrefsStore.speedMin)
                highest: 200
                onCommitted: (value) => {
                    PrefsStore.speedMax = value
                    PrefsStore.speedPxPerSec = Math.min(value, PrefsStore.speedPxPerSec)
                    PrefsStore.saveAndApply()
                }
            }
        }
    }

    SettingsSection {
        Layout.bottomMargin: 16
        title: qsTr("settings.countdown")
        ToggleSwitch {
            objectName: "countdownSwitch"
            Layout.fillWidth: true
            text: qsTr("settings.countdownDescription")
            checked: PresenterPrefs.countdown
            onToggled: PresenterPrefs.countdown = checked
        }
    }
}
