import QtQuick
import QtQuick.Controls
import Vellumora

// Elapsed and left in a small box, for a corner of the screen while the toolbar hides.
Rectangle {
    id: clock

    property string elapsedText
    property string leftText

    implicitWidth: row.implicitWidth + 2 * Theme.spaceM
    implicitHeight: row.implicitHeight + Theme.spaceS * 2
    radius: Theme.radiusLarge
    color: Theme.tint(Theme.panel, 0.85)
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("toolbar.elapsed") + " " + elapsedText + ", " + qsTr("toolbar.timeLeft") + " " + leftText

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Theme.spaceS
        Label {
            objectName: "clockElapsed"
            font.pixelSize: Theme.fontBody
            color: Theme.text
            text: clock.elapsedText
        }
        Label {
            font.pixelSize: Theme.fontBody
            color: Theme.textCaption
            text: "/"
        }
        Label {
            objectName: "clockLeft"
            font.pixelSize: Theme.fontBody
            color: Theme.textCaption
            text: "\u2212" + clock.leftText
        }
    }
}
