import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// One action's binding: its name, and a field that shows what runs it and captures a new
// one when clicked. HotkeyControl, GamepadControl and MidiControl say how their kind of
// binding is captured and shown.
GridLayout {
    id: row

    required property string action
    required property string description
    // "hotkey", "gamepad" or "midi": the first part of the names of the row's items.
    required property string kind
    // The glyph of the field while it is not capturing.
    required property string icon
    property string shown
    property string placeholder
    property bool bound
    property bool capturing
    property bool clearable: bound && !capturing
    // Keys pressed in the field are the binding's, and go nowhere else.
    property bool takesKeys: false
    property string errorMessage: ""
    property alias field: field
    readonly property bool narrow: (Window.window ? Window.window.width : 1024) < 600

    signal captureRequested()
    signal captureLeft()
    signal keyPressed(var event)
    signal cleared()

    function tell(message) {
        errorMessage = message
        errorTimer.restart()
    }

    Layout.fillWidth: true
    columns: narrow ? 1 : 2
    columnSpacing: Theme.spaceM
    rowSpacing: 6

    Label {
        objectName: row.kind + "Label"
        text: row.description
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
                objectName: row.kind + "Field"
                anchors.fill: parent
                readOnly: true
                // Read by the window's shortcuts: a read-only field cannot keep them from
                // running, and while recording Ctrl+Q is a key to record, not to quit.
                readonly property bool recordsShortcuts: row.takesKeys && row.capturing
                horizontalAlignment: Text.AlignHCenter
                // Room for the glyph at the left and the clear button at the right.
                leftPadding: 36
                rightPadding: clearButton.visible ? 36 : Theme.spaceM
                text: row.shown
                placeholderText: row.placeholder
                placeholderTextColor: Theme.placeholder
                // Named by its action, as the label beside it reads; the binding is its value.
                Accessible.name: row.description
                Accessible.description: row.placeholder
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: row.capturing ? Theme.errorFaint
                                         : row.bound ? Theme.primaryFaint : "transparent"
                    border.width: 1
                    border.color: row.capturing ? Theme.error : Theme.controlEdge
                }

                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: Icons.fontFamily
                    font.pixelSize: Theme.iconMedium
                    color: row.capturing ? Theme.error : Theme.primary
                    text: Icons.glyph(row.capturing ? "record" : row.icon)
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        field.forceActiveFocus()
                        row.captureRequested()
                    }
                }

                // Focus moved on inside the window; the whole window losing the keyboard for a
                // moment (another window of the program took it) does not end the capture.
                onActiveFocusChanged: if (!activeFocus && Window.activeFocusItem) row.captureLeft()

                // Until it captures, the field keeps no key but Return and Space, which start
                // the capture: Tab, Escape and the arrows lead on as everywhere else. While it
                // captures, Escape gives up.
                Keys.onPressed: (event) => {
                    const plain = event.modifiers === Qt.NoModifier || event.modifiers === Qt.KeypadModifier
                    if (!row.capturing) {
                        const starts = plain && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                                 || event.key === Qt.Key_Space)
                        event.accepted = starts
                        if (starts)
                            row.captureRequested()
                        return
                    }
                    if (plain && event.key === Qt.Key_Escape) {
                        event.accepted = true
                        row.captureLeft()
                        return
                    }
                    event.accepted = row.takesKeys
                    if (row.takesKeys)
                        row.keyPressed(event)
                }
            }

            PlainToolButton {
                id: clearButton
                objectName: row.kind + "Clear"
                anchors.right: parent.right
                anchors.rightMargin: Theme.spaceXs
                anchors.verticalCenter: parent.verticalCenter
                visible: row.clearable
                implicitWidth: 32
                implicitHeight: 32
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconSmall
                text: Icons.glyph("close")
                label: I18nStore.fill(qsTr("hotkeys.clearBinding"), {action: row.description})
                onClicked: row.cleared()
            }
        }

        Label {
            objectName: row.kind + "Error"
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
