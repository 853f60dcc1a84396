import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// The binding rows of one kind in a framed list, and the button that puts back their
// defaults. The list grows with its rows and scrolls with the page it is on: a list that
// scrolled on its own inside the page would take the mouse wheel from it.
ColumnLayout {
    id: section

    // Repeaters of BindingRowModel whose delegates are the rows.
    default property alias rows: rows.data
    required property string resetName
    required property string resetText
    signal reset()

    Layout.fillWidth: true
    spacing: Theme.spaceM

    Rectangle {
        objectName: "bindingList"
        Layout.fillWidth: true
        Layout.preferredHeight: rows.implicitHeight + 2 * Theme.spaceM
        radius: Theme.radiusSmall
        color: "transparent"
        border.width: 1
        border.color: Theme.outline

        ColumnLayout {
            id: rows
            anchors.fill: parent
            anchors.margins: Theme.spaceM
            spacing: Theme.spaceM
        }
    }

    PlainButton {
        id: resetButton
        objectName: section.resetName
        flat: true
        text: section.resetText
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
        onClicked: section.reset()
    }
}
