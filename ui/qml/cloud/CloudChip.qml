import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora

// A tonal chip: an icon of the icon font and a short text, washed in one colour.
Rectangle {
    id: chip

    property string iconName
    property string text
    property color tone: Theme.primary
    property bool small: false

    implicitHeight: small ? 24 : 32
    implicitWidth: row.implicitWidth + (small ? 16 : 24)
    radius: height / 2
    color: Theme.tint(tone, 0.16)

    RowLayout {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, chip.width - (chip.small ? 16 : 24))
        spacing: 6
        Label {
            font.family: Icons.fontFamily
            font.pixelSize: chip.small ? Theme.iconXSmall : Theme.iconMedium
            color: chip.tone
            text: Icons.glyph(chip.iconName)
        }
        Label {
            objectName: "chipText"
            Layout.fillWidth: true
            elide: Text.ElideMiddle
            color: chip.tone
            font.pixelSize: chip.small ? Theme.fontCaption : Theme.fontBody
            text: chip.text
        }
    }
}
