import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora

// The cloud store's last failure in a tonal error box; closing it clears the failure.
Rectangle {
    id: alert

    visible: CloudStore.error !== ""
    implicitHeight: errorRow.implicitHeight + 24
    radius: Theme.radiusMedium
    color: Theme.tint(Theme.error, 0.16)

    RowLayout {
        id: errorRow
        anchors.fill: parent
        anchors.margins: Theme.spaceM
        anchors.rightMargin: Theme.spaceXs
        spacing: Theme.spaceM
        Label {
            font.family: Icons.fontFamily
            font.pixelSize: Theme.iconXLarge
            color: Theme.error
            text: Icons.glyph("alert-circle")
        }
        Label {
            objectName: "cloudAlertText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.text
            text: CloudStore.error
        }
        PlainToolButton {
            objectName: "cloudAlertClose"
            font.family: Icons.fontFamily
            text: Icons.glyph("close")
            label: qsTr("common.close")
            onClicked: CloudStore.error = ""
        }
    }
}
