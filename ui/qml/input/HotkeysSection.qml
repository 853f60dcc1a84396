import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// The key bindings of all actions, for the settings views.
ColumnLayout {
    id: section
    spacing: Theme.spaceM

    Label {
        text: qsTr("hotkeys.title")
        font.pixelSize: Theme.fontTitle
        font.weight: Font.Medium
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(300, rows.implicitHeight + 24)
        radius: Theme.radiusSmall
        color: "transparent"
        border.width: 1
        border.color: Theme.outline

        ScrollView {
            anchors.fill: parent
            anchors.margins: Theme.spaceM
            clip: true
            contentWidth: availableWidth

            ColumnLayout {
                id: rows
                width: parent.width
                spacing: Theme.spaceM
                Repeater {
                    model: PrefsStore.customHotkeys
                    delegate: HotkeyControl {
                        required property var modelData
                        Layout.fillWidth: true
                        hotkey: modelData
                        action: modelData.action
                        onChange: (action, definition) => PrefsStore.updateHotkey(action, definition)
                    }
                }
                // The presenter's actions, unbound until chosen, kept in their own record.
                Repeater {
                    model: PresenterPrefs.sectionHotkeys
                    delegate: HotkeyControl {
                        required property var modelData
                        Layout.fillWidth: true
                        hotkey: modelData
                        action: modelData.action
                        onChange: (action, definition) => PresenterPrefs.updateHotkey(action, definition)
                    }
                }
            }
        }
    }

    PlainButton {
        id: resetButton
        objectName: "resetHotkeys"
        flat: true
        text: qsTr("hotkeys.resetToDefaults")
        Material.foreground: Theme.warning
        contentItem: Row {
            spacing: Theme.spaceS
            Text {
                anchors.verticalCenter: parent.verticalCenter
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconMedium
                color: Theme.warning
                text: Icons.glyph("refresh")
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                font: resetButton.font
                color: Theme.warning
                text: resetButton.text
            }
        }
        onClicked: {
            PrefsStore.resetHotkeys()
            PresenterPrefs.resetHotkeys()
        }
    }
}
