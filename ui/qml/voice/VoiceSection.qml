import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// Follow mode's settings: the microphone, how quiet a voice counts, and the language, of
// those whose speech model is installed.
SettingsSection {
    id: section
    objectName: "voiceSection"
    title: qsTr("hotkeys.voiceFollow")

    ToggleSwitch {
        objectName: "voiceFollowSwitch"
        Layout.fillWidth: true
        text: qsTr("hotkeys.voiceFollow")
        checked: VoiceFollow.active
        onToggled: if (checked !== VoiceFollow.active) VoiceFollow.toggle()
    }
    Label {
        Layout.fillWidth: true
        text: qsTr("voice.device")
    }
    DropDownList {
        objectName: "voiceDeviceList"
        label: qsTr("voice.device")
        Layout.fillWidth: true
        // The microphones are asked of the sound server only once the settings show.
        model: {
            const list = [{ id: "", name: qsTr("voice.deviceDefault") }]
            for (const device of (section.visible ? VoiceSettings.devices : []))
                list.push(device)
            return list
        }
        textRole: "name"
        valueRole: "id"
        currentIndex: {
            for (let i = 0; i < model.length; ++i)
                if (model[i].id === VoiceSettings.device) return i
            return 0
        }
        onActivated: VoiceSettings.device = currentValue
    }
    SliderControl {
        objectName: "voiceSensitivitySlider"
        Layout.fillWidth: true
        label: qsTr("voice.sensitivity")
        min: 0; max: 100; step: 5
        thumbLabel: true
        modelValue: Math.round(VoiceSettings.sensitivity * 100)
        onValueUpdated: (value) => VoiceSettings.sensitivity = value / 100
    }
    Label {
        Layout.fillWidth: true
        text: qsTr("voice.language")
    }
    DropDownList {
        objectName: "voiceLanguageList"
        label: qsTr("voice.language")
        Layout.fillWidth: true
        model: VoiceSettings.languages
        textRole: "name"
        valueRole: "tag"
        currentIndex: {
            for (let i = 0; i < model.length; ++i)
                if (model[i].tag === VoiceSettings.language) return i
            return -1
        }
        onActivated: VoiceSettings.language = currentValue
    }
    Row {
        spacing: Theme.spaceM
        visible: VoiceFollow.active
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("voice.level")
        }
        ProgressBar {
            objectName: "voiceLevelMeter"
            anchors.verticalCenter: parent.verticalCenter
            width: 160
            value: VoiceFollow.level
            Accessible.name: qsTr("voice.level")
        }
    }
    Label {
        objectName: "voicePrivacy"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontSecondary
        color: Theme.textCaption
        text: qsTr("voice.privacy")
    }
}
