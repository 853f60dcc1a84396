import QtQuick
import QtQuick.Controls
import Vellumora
import Vellumora.Core

// Follow mode's toolbar button: a microphone, with a dot that tells listening (amber),
// following (green), lost (red) or taken over by hand (grey), and a ring that shows the
// microphone's level while it listens.
RoundButton {
    id: toggle
    objectName: "voiceToggle"

    readonly property int followState: VoiceFollow.state
    readonly property color stateColor: followState === VoiceFollow.Following ? Theme.success
                                       : followState === VoiceFollow.Lost ? Theme.error
                                       : followState === VoiceFollow.Manual ? Theme.textCaption
                                       : Theme.warning
    readonly property string stateText: {
        switch (followState) {
        case VoiceFollow.Starting: return qsTr("voice.starting")
        case VoiceFollow.Listening: return qsTr("voice.listening")
        case VoiceFollow.Following: return qsTr("voice.following")
        case VoiceFollow.Lost: return qsTr("voice.lost")
        case VoiceFollow.Manual: return qsTr("voice.manual")
        }
        return ""
    }

    iconName: VoiceFollow.active ? "microphone" : "microphone-off"
    // Where the reader is, while following: "word 34 of 120".
    readonly property string placeText: followState === VoiceFollow.Following && VoiceFollow.place >= 0
                                        ? I18nStore.fill(qsTr("voice.place"), {word: VoiceFollow.place + 1, words: VoiceFollow.scriptWords})
                                        : ""
    text: VoiceFollow.active ? qsTr("voice.stop") + " (" + stateText + (placeText ? ", " + placeText : "") + ")"
                             : qsTr("hotkeys.voiceFollow")
    Accessible.name: VoiceFollow.active ? qsTr("hotkeys.voiceFollow") + ": " + stateText : qsTr("hotkeys.voiceFollow")
    Accessible.checkable: true
    Accessible.checked: VoiceFollow.active
    onClicked: VoiceFollow.toggle()

    Rectangle {
        objectName: "voiceLevel"
        anchors.centerIn: parent
        width: parent.width - 4
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 3
        border.color: Theme.tint(toggle.stateColor, 0.25 + 0.75 * VoiceFollow.level)
        visible: VoiceFollow.active
    }
    Rectangle {
        objectName: "voiceStateDot"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 4
        width: 12
        height: 12
        radius: 6
        color: toggle.stateColor
        border.width: 2
        border.color: Theme.panel
        visible: VoiceFollow.active
    }
}
