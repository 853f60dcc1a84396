import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// One action's key binding: click the field, press the keys.
GridLayout {
    id: row

    required property var hotkey
    required property string action
    signal change(string action, var definition)

    property bool recording: false
    property string errorMessage: ""
    readonly property bool bound: hotkey && hotkey.key !== ""
    readonly property bool narrow: (Window.window ? Window.window.width : 1024) < 600

    columns: narrow ? 1 : 2
    columnSpacing: Theme.spaceM
    rowSpacing: 6

    function stopRecording() {
        recording = false
        errorMessage = ""
    }

    Label {
        objectName: "hotkeyLabel"
        text: row.hotkey ? row.hotkey.description : ""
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
                objectName: "hotkeyField"
                anchors.fill: parent
                readOnly: true
                horizontalAlignment: Text.AlignHCenter
                font.family: "monospace"
                font.bold: true
                leftPadding: 36
                rightPadding: clearButton.visible ? 36 : Theme.spaceM
                text: HotkeyManager.getKeyDisplayName(row.hotkey || {})
                placeholderText: row.recording ? qsTr("hotkeys.pressAnyKey") : qsTr("hotkeys.clickToSet")
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: row.recording ? Theme.errorFaint
                                         : row.bound ? Theme.primaryFaint : "transparent"
                    border.width: 1
                    border.color: row.recording ? Theme.error : Theme.fieldOutline
                }

                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: Icons.fontFamily
                    font.pixelSize: Theme.iconMedium
                    color: row.recording ? Theme.error : Theme.primary
                    text: Icons.glyph(row.recording ? "record" : "keyboard")
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        field.forceActiveFocus()
                        row.errorMessage = ""
                        row.recording = true
                    }
                }

                onActiveFocusChanged: if (!activeFocus) row.stopRecording()

                Keys.onPressed: (event) => {
                    event.accepted = true
                    if (!row.recording)
                        return
                    const record = HotkeyManager.recordKey(event.key, event.text, event.modifiers, row.action,
                                                           row.hotkey ? row.hotkey.description : "")
                    if (!record)
                        return
                    if (HotkeyManager.isKeyInUse(record, row.action)) {
                        row.errorMessage = "This key combination is already in use"
                        errorTimer.restart()
                        return
                    }
                    row.recording = false
                    row.change(row.action, record)
                }

            }
            PlainToolButton {
                id: clearButton
                objectName: "hotkeyClear"
                anchors.right: parent.right
                anchors.rightMargin: Theme.spaceXs
                anchors.verticalCenter: parent.verticalCenter
                visible: row.bound && !row.recording
                implicitWidth: 32
                implicitHeight: 32
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconSmall
                text: Icons.glyph("close")
                onClicked: row.change(row.action, {key: "", action: row.action,
                                                   description: row.hotkey ? row.hotkey.description : ""})
            }
        }

        Label {
            objectName: "hotkeyError"
            visible: row.errorMessage !== ""
            text: row.errorMessage
            color: Theme.error
            font.pixelSize: Theme.fontCaption
        }
    }

    Timer {
        id: errorTimer
        interval: 3000
        onTriggered: row.errorMessage = ""
    }
}
