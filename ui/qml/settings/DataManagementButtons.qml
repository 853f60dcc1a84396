import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// "Reset settings" at once; "Clear all data" only after a confirmation.
GridLayout {
    id: buttons
    property bool stacked: false
    readonly property alias confirmation: confirmation

    columns: stacked ? 1 : 2
    rowSpacing: Theme.spaceS
    columnSpacing: Theme.spaceS

    IconTextButton {
        objectName: "resetSettings"
        Layout.fillWidth: buttons.stacked
        fill: Theme.warning
        Material.foreground: Theme.textOnFill
        iconName: "refresh"
        text: qsTr("settings.resetSettings")
        onClicked: DataManagement.resetSettings()
    }
    IconTextButton {
        objectName: "clearAllData"
        Layout.fillWidth: buttons.stacked
        fill: Theme.error
        Material.foreground: Theme.textOnFill
        iconName: "delete"
        text: qsTr("settings.clearAllData")
        onClicked: confirmation.open()
    }

    Dialog {
        id: confirmation
        objectName: "clearDataConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, (parent ? parent.width : 420) - 32)
        modal: true
        Overlay.modal: Rectangle { color: Theme.scrim }
        z: 30000
        closePolicy: Popup.CloseOnEscape
        background: Rectangle { color: Theme.dialogRaised; radius: Theme.radiusMedium; border.width: 1; border.color: Theme.outline }
        contentItem: Label {
            wrapMode: Text.Wrap
            text: qsTr("settings.clearDataConfirm")
        }
        footer: DialogButtonBox {
            background: null
            PlainButton {
                objectName: "declineClear"
                flat: true
                text: qsTr("common.cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
            }
            PlainButton {
                objectName: "acceptClear"
                flat: true
                text: qsTr("common.ok")
                Material.foreground: Theme.error
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
            }
        }
        onAccepted: DataManagement.clearAllData()
    }
}
