import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// A button with an icon of the icon font before its text: filled, outlined or plain.
// It draws its own background, since the Material one needs effects the software renderer lacks.
PlainButton {
    id: button
    property string iconName
    property color fill: "transparent"
    property color outline: "transparent"

    background: Rectangle {
        implicitHeight: 40
        radius: Theme.radiusSmall
        color: button.fill
        border.width: button.outline.a > 0 ? 1 : 0
        border.color: button.outline
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.stateLayer
            opacity: button.pressed ? 0.16 : button.hovered ? 0.08 : 0
        }
        FocusRing {
            control: button
            shapeRadius: parent.radius
        }
    }

    contentItem: RowLayout {
        spacing: Theme.spaceS
        Label {
            font.family: Icons.fontFamily
            font.pixelSize: Theme.iconMedium
            color: button.Material.foreground
            text: Icons.glyph(button.iconName)
        }
        Label {
            Layout.fillWidth: true
            font: button.font
            color: button.Material.foreground
            elide: Text.ElideRight
            text: button.text
        }
    }
}
