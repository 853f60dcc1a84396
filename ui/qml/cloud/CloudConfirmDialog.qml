import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora

// Asks before a cloud step that cannot be taken back; confirmed() when the user agrees.
Dialog {
    id: dialog

    property string heading
    property string message
    property string confirmLabel

    signal confirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, (parent ? parent.width : 400) - 32)
    modal: true
    focus: true
    Overlay.modal: Rectangle { color: Theme.scrim }
    z: 30000
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: cancelButton.forceActiveFocus()
    background: Rectangle { color: Theme.dialogRaised; radius: Theme.radiusMedium; border.width: 1; border.color: Theme.outline }
    header: Label {
        padding: Theme.spaceXl
        bottomPadding: 0
        color: Theme.text
        font.pixelSize: Theme.fontTitleLarge
        font.weight: Font.Medium
        wrapMode: Text.Wrap
        text: dialog.heading
    }
    contentItem: Label {
        objectName: dialog.objectName + "Text"
        wrapMode: Text.Wrap
        color: Theme.text
        text: dialog.message
    }
    footer: RowLayout {
        spacing: Theme.spaceS
        Item { Layout.fillWidth: true }
        PlainButton {
            id: cancelButton
            objectName: dialog.objectName + "Cancel"
            // Space presses the focused button here, not the teleprompter's play key.
            readonly property bool ignoresHotkeys: true
            Layout.bottomMargin: Theme.spaceS
            flat: true
            text: qsTr("common.cancel")
            Accessible.name: text
            onClicked: dialog.close()
        }
        PlainButton {
            objectName: dialog.objectName + "Confirm"
            readonly property bool ignoresHotkeys: true
            Layout.rightMargin: Theme.spaceL
            Layout.bottomMargin: Theme.spaceS
            flat: true
            Material.foreground: Theme.error
            text: dialog.confirmLabel
            Accessible.name: text
            onClicked: {
                dialog.close()
                dialog.confirmed()
            }
        }
    }
}
