import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// The scroll speed and its limits, how playback starts, follow mode and the talent display.
ColumnLayout {
    objectName: "behaviorPanel"
    spacing: Theme.spaceXl

    SettingsSection {
        Layout.topMargin: Theme.spaceL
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
            spacing: Theme.spaceL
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
        title: qsTr("settings.countdown")
        ToggleSwitch {
            objectName: "countdownSwitch"
            Layout.fillWidth: true
            text: qsTr("settings.countdownDescription")
            checked: PresenterPrefs.countdown
            onToggled: PresenterPrefs.countdown = checked
        }
    }

    VoiceSection {}

    SettingsSection {
        objectName: "talentSection"
        Layout.bottomMargin: Theme.spaceL
        title: qsTr("hotkeys.talentDisplay")
        ToggleSwitch {
            objectName: "talentOpenSwitch"
            Layout.fillWidth: true
            text: qsTr("settings.talentOpen")
            checked: TalentDisplay.open
            onToggled: TalentDisplay.open = checked
        }
        Label {
            objectName: "talentScreenLabel"
            Layout.fillWidth: true
            text: qsTr("settings.talentScreen")
        }
        DropDownList {
            id: talentScreens
            objectName: "talentScreenList"
            label: qsTr("settings.talentScreen")
            Layout.fillWidth: true
            // "Automatic" first: another screen than the operator's when there is one.
            model: {
                const list = [{ name: "", label: qsTr("settings.talentScreenAutomatic") }]
                for (const screen of TalentDisplay.screens)
                    list.push(screen)
                return list
            }
            textRole: "label"
            valueRole: "name"
            currentIndex: {
                for (let i = 0; i < model.length; ++i)
                    if (model[i].name === PresenterPrefs.talentScreen) return i
                return -1
            }
            onActivated: PresenterPrefs.talentScreen = currentValue
        }
        Label {
            objectName: "talentPlacement"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSecondary
            color: Theme.textCaption
            text: TalentDisplay.fullScreen ? I18nStore.fill(qsTr("settings.talentFullScreenOn"), {screen: TalentDisplay.placedOn})
                                           : PresenterPrefs.talentScreen !== "" ? qsTr("settings.talentScreenMissing")
                                                                                 : qsTr("settings.talentOneScreen")
        }
        ToggleSwitch {
            objectName: "talentMirrorHSwitch"
            Layout.fillWidth: true
            text: qsTr("settings.talentMirrorH")
            checked: PresenterPrefs.talentMirrorH
            onToggled: PresenterPrefs.talentMirrorH = checked
        }
        ToggleSwitch {
            objectName: "talentMirrorVSwitch"
            Layout.fillWidth: true
            text: qsTr("settings.talentMirrorV")
            checked: PresenterPrefs.talentMirrorV
            onToggled: PresenterPrefs.talentMirrorV = checked
        }
        ToggleSwitch {
            objectName: "talentTimeSwitch"
            Layout.fillWidth: true
            text: qsTr("settings.talentShowTime")
            checked: PresenterPrefs.talentShowsTime
            onToggled: PresenterPrefs.talentShowsTime = checked
        }
    }
}
