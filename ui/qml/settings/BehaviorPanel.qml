import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// The scroll speed, its unit and limits, the timing of the script, how playback starts, follow
// mode and the talent display.
ColumnLayout {
    objectName: "behaviorPanel"
    spacing: Theme.spaceXl

    SettingsSection {
        Layout.topMargin: Theme.spaceL
        title: qsTr("settings.scrollSpeed")
        Label {
            Layout.fillWidth: true
            text: qsTr("settings.speedUnit")
        }
        DropDownList {
            objectName: "speedUnitList"
            label: qsTr("settings.speedUnit")
            Layout.fillWidth: true
            model: [{ value: "pxPerSec", label: qsTr("settings.speedUnitPixels") },
                    { value: "wordsPerMinute", label: qsTr("settings.speedUnitWords") }]
            textRole: "label"
            valueRole: "value"
            // Read again with a new model (another language), which resets the choice.
            currentIndex: model.length > 1 && PrefsStore.speedInWords ? 1 : 0
            onActivated: ReadingPace.chooseUnit(currentValue)
        }
        SliderControl {
            objectName: "wpmSlider"
            Layout.fillWidth: true
            visible: PrefsStore.speedInWords
            label: qsTr("settings.scrollSpeed")
            min: PrefsStore.speedWpmMin; max: PrefsStore.speedWpmMax; step: 5
            thumbLabel: true
            modelValue: PrefsStore.speedWpm
            onValueUpdated: (value) => PrefsStore.speedWpm = value
            onChange: PrefsStore.saveAndApply()
        }
        SliderControl {
            objectName: "speedSlider"
            Layout.fillWidth: true
            visible: !PrefsStore.speedInWords
            label: qsTr("settings.scrollSpeed")
            min: PrefsStore.speedMin; max: PrefsStore.speedMax; step: 5
            thumbLabel: true
            modelValue: PrefsStore.speedPxPerSec
            valueText: Math.round(PrefsStore.speedPxPerSec) + " px/s"
            onValueUpdated: (value) => PrefsStore.speedPxPerSec = value
            onChange: PrefsStore.saveAndApply()
        }
        // The same speed in the other unit, for the script as it is laid out now.
        Label {
            objectName: "speedEquivalent"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSecondary
            color: Theme.textCaption
            visible: text !== ""
            text: PrefsStore.speedInWords ? I18nStore.fill(qsTr("settings.pixelsOfPace"), {speed: Math.round(ReadingPace.pixelsPerSecond)})
                  : ReadingPace.wordsPerMinute > 0 ? I18nStore.fill(qsTr("settings.paceOfSpeed"), {pace: ReadingPace.wordsPerMinute})
                  : ""
        }
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spaceL
            visible: !PrefsStore.speedInWords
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
        id: timing
        objectName: "timingSection"
        title: qsTr("settings.timing")
        readonly property int target: PrefsStore.targetDurationSec
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spaceL
            NumberField {
                objectName: "targetMinutesField"
                label: qsTr("settings.targetMinutes")
                suffix: "min"
                value: Math.floor(timing.target / 60)
                lowest: 0
                highest: 600
                onCommitted: (value) => {
                    PrefsStore.targetDurationSec = value * 60 + PrefsStore.targetDurationSec % 60
                    PrefsStore.save()
                }
            }
            NumberField {
                objectName: "targetSecondsField"
                label: qsTr("settings.targetSeconds")
                suffix: "s"
                value: timing.target % 60
                lowest: 0
                highest: 59
                onCommitted: (value) => {
                    PrefsStore.targetDurationSec = Math.floor(PrefsStore.targetDurationSec / 60) * 60 + value
                    PrefsStore.save()
                }
            }
        }
        Label {
            objectName: "targetPace"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSecondary
            color: Theme.textCaption
            text: ReadingPace.targetWordsPerMinute > 0
                  ? I18nStore.fill(qsTr("settings.targetPace"), {words: ReadingPace.words, time: ReadingTime.durationText(PrefsStore.targetDurationSec),
                                                                  pace: ReadingPace.targetWordsPerMinute})
                  : qsTr("settings.noTarget")
        }
        PlainButton {
            objectName: "useTargetPace"
            visible: ReadingPace.targetWordsPerMinute > 0
            text: qsTr("settings.useTargetPace")
            onClicked: ReadingPace.useTargetPace()
        }
        ToggleSwitch {
            objectName: "clockSwitch"
            Layout.fillWidth: true
            text: qsTr("settings.clockWhilePlaying")
            checked: PresenterPrefs.clockWhilePlaying
            onToggled: PresenterPrefs.clockWhilePlaying = checked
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
        Label {
            Layout.fillWidth: true
            enabled: PresenterPrefs.talentShowsTime
            text: qsTr("settings.talentTimeSize")
        }
        // Shares of the talent screen's height.
        DropDownList {
            objectName: "talentTimeSizeList"
            label: qsTr("settings.talentTimeSize")
            Layout.fillWidth: true
            enabled: PresenterPrefs.talentShowsTime
            model: [{ share: 0.04, label: qsTr("settings.talentTimeSmall") },
                    { share: 0.06, label: qsTr("settings.talentTimeMedium") },
                    { share: 0.09, label: qsTr("settings.talentTimeLarge") },
                    { share: 0.12, label: qsTr("settings.talentTimeLargest") }]
            textRole: "label"
            valueRole: "share"
            currentIndex: {
                let nearest = 0
                for (let i = 1; i < model.length; ++i)
                    if (Math.abs(model[i].share - PresenterPrefs.talentTimeSize) < Math.abs(model[nearest].share - PresenterPrefs.talentTimeSize))
                        nearest = i
                return nearest
            }
            onActivated: PresenterPrefs.talentTimeSize = currentValue
        }
    }
}
