import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// "Gamepad Status" and "Button Assignments", for the settings views.
ColumnLayout {
    id: sections
    spacing: Theme.spaceM

    GamepadWatcher { id: status }

    Label {
        text: qsTr("gamepad.status")
        font.pixelSize: Theme.fontTitle
        font.weight: Font.Medium
    }

    Rectangle {
        id: alert
        objectName: "gamepadStatus"
        readonly property string kind: !status.supported ? "warning" : status.connectedCount === 0 ? "info" : "success"
        readonly property string message: !status.supported ? qsTr("gamepad.notSupported")
                                          : status.connectedCount === 0 ? qsTr("gamepad.noGamepads")
                                          : I18nStore.fill(qsTr("gamepad.connected"), {count: status.connectedCount})
        Layout.fillWidth: true
        implicitHeight: alertRow.implicitHeight + 24
        radius: Theme.radiusSmall
        color: Theme.tint(Theme.colorFor(kind), 0.15)
        border.width: 1
        border.color: Theme.colorFor(kind)
        RowLayout {
            id: alertRow
            anchors.fill: parent
            anchors.margins: Theme.spaceM
            spacing: Theme.spaceS
            Text {
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconLarge
                color: Theme.colorFor(alert.kind)
                text: Icons.glyph(alert.kind === "warning" ? "alert" : alert.kind === "info" ? "information" : "check-circle")
            }
            Label {
                objectName: "gamepadStatusText"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: alert.message
            }
        }
    }

    Label {
        text: qsTr("gamepad.buttonAssignments")
        font.pixelSize: Theme.fontTitle
        font.weight: Font.Medium
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        opacity: 0.8
        text: qsTr("gamepad.assignmentInstructions")
    }

    BindingSection {
        resetName: "resetGamepad"
        resetText: qsTr("gamepad.resetToDefaults")
        onReset: {
            PrefsStore.resetGamepadMappings()
            PresenterPrefs.resetGamepadMappings()
        }

        Repeater {
            model: BindingRowModel { entries: PrefsStore.customGamepadMappings }
            delegate: GamepadControl {
                onChange: (action, buttonIndex) => PrefsStore.updateGamepadMapping(action, buttonIndex)
            }
        }
        // The presenter's actions, with no button until one is chosen.
        Repeater {
            model: BindingRowModel { entries: PresenterPrefs.sectionGamepadMappings }
            delegate: GamepadControl {
                onChange: (action, buttonIndex) => PresenterPrefs.updateGamepadMapping(action, buttonIndex)
            }
        }
    }
}
