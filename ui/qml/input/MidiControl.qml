import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// One action's MIDI note or control: click the field, then press or move it on the device.
// A note or control another action already has is refused, and the row says which.
GridLayout {
    id: row

    required property var midiMapping
    required property string action

    property string errorMessage: ""
    readonly property var trigger: midiMapping ? midiMapping.trigger : null
    readonly property bool assigned: trigger !== null && trigger !== undefined
    readonly property bool narrow: (Window.window ? Window.window.width : 1024) < 600

    columns: narrow ? 1 : 2
    columnSpacing: Theme.spaceM
    rowSpacing: 6

    function tell(message) {
        errorMessage = message
        errorTimer.restart()
    }

    function startLearning() {
        errorMessage = ""
        if (!watcher.listen(row.action))
            tell(qsTr("settings.midiNotListening"))
    }

    MidiWatcher {
        id: watcher
        onTaken: (learned) => {
            const owner = PresenterPrefs.updateMidiMapping(row.action, learned)
            if (owner !== "")
                row.tell(I18nStore.fill(qsTr("settings.midiInUse"), {action: owner}))
        }
    }

    Label {
        objectName: "midiLabel"
        text: row.midiMapping ? row.midiMapping.description : ""
        font.weight: Font.Medium
        Layout.minimumWidth: 200
        Layout.fillWidth: true
        elide: Text.ElideRight
    }

    ColumnLayout {
        spacing: Theme.spaceXs
        Layout.fillWidth: row.narrow
        Layout.maximumWidth: row.narrow ? -1 : 250
        Layout.preferredWidth: 250

        Item {
            Layout.fillWidth: true
            implicitHeight: field.implicitHeight

            TextField {
                id: field
                objectName: "midiField"
                anchors.fill: parent
                readOnly: true
                horizontalAlignment: Text.AlignHCenter
                font.weight: Font.Medium
                leftPadding: 36
                rightPadding: clearButton.visible ? 36 : Theme.spaceM
                text: watcher.listening ? qsTr("settings.midiWaiting")
                      : !row.assigned ? qsTr("settings.midiNone")
                      : I18nStore.fill(row.trigger.kind === "note" ? qsTr("settings.midiNote") : qsTr("settings.midiControl"),
                                       {number: row.trigger.number, channel: row.trigger.channel + 1})
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: watcher.listening ? Theme.errorFaint
                                             : row.assigned ? Theme.primaryFaint : "transparent"
                    border.width: 1
                    border.color: watcher.listening ? Theme.error : Theme.fieldOutline
                }
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: Icons.fontFamily
                    font.pixelSize: Theme.iconMedium
                    color: watcher.listening ? Theme.error : Theme.primary
                    text: Icons.glyph(watcher.listening ? "record" : "midi")
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        field.forceActiveFocus()
                        row.startLearning()
                    }
                }
                onActiveFocusChanged: if (!activeFocus) watcher.stopListening()
            }

            PlainToolButton {
                id: clearButton
                objectName: "midiClear"
                anchors.right: parent.right
                anchors.rightMargin: Theme.spaceXs
                anchors.verticalCenter: parent.verticalCenter
                visible: row.assigned && !watcher.listening
                implicitWidth: 32
                implicitHeight: 32
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconSmall
                text: Icons.glyph("close")
                onClicked: PresenterPrefs.updateMidiMapping(row.action, null)
            }
        }

        Label {
            objectName: "midiError"
            visible: row.errorMessage !== ""
            text: row.errorMessage
            color: Theme.error
            font.pixelSize: Theme.fontCaption
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    Timer {
        id: errorTimer
        interval: 3000
        onTriggered: row.errorMessage = ""
    }
}
