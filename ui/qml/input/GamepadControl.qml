import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// One action's gamepad button: click the field, press a button on the device.
GridLayout {
    id: row

    required property var gamepadMapping
    required property string action
    signal change(string action, var buttonIndex)

    property string errorMessage: ""
    readonly property bool assigned: gamepadMapping && gamepadMapping.buttonIndex !== null && gamepadMapping.buttonIndex !== undefined
    readonly property bool narrow: (Window.window ? Window.window.width : 1024) < 600

    columns: narrow ? 1 : 2
    columnSpacing: Theme.spaceM
    rowSpacing: 6

    GamepadWatcher {
        id: watcher
        onPressed: (buttonIndex, name) => row.change(row.action, buttonIndex)
    }

    function startLearning() {
        if (!watcher.supported) {
            errorMessage = "Gamepad API not supported in this browser"
            errorTimer.restart()
            return
        }
        if (watcher.connectedCount === 0) {
            errorMessage = "No gamepads connected. Please connect a gamepad and try again."
            errorTimer.restart()
            return
        }
        errorMessage = ""
        watcher.listen()
    }

    Label {
        objectName: "gamepadLabel"
        text: row.gamepadMapping ? row.gamepadMapping.description : ""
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
                objectName: "gamepadField"
                anchors.fill: parent
                readOnly: true
                horizontalAlignment: Text.AlignHCenter
                font.weight: Font.Medium
                leftPadding: 36
                rightPadding: clearButton.visible ? 36 : Theme.spaceM
                text: watcher.displayName(row.gamepadMapping ? row.gamepadMapping.buttonIndex : null)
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
                    text: Icons.glyph(watcher.listening ? "record" : "gamepad-variant")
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
                objectName: "gamepadClear"
                anchors.right: parent.right
                anchors.rightMargin: Theme.spaceXs
                anchors.verticalCenter: parent.verticalCenter
                visible: field.text !== "None"
                implicitWidth: 32
                implicitHeight: 32
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconSmall
                text: Icons.glyph("close")
                onClicked: row.change(row.action, null)
            }
        }

        Label {
            objectName: "gamepadError"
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
