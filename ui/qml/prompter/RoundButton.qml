import QtQuick
import QtQuick.Controls
import Vellumora
import Vellumora.Core

// A black round toolbar button with a white icon; its text is said by the tooltip and to
// assistive technology.
AbstractButton {
    id: button

    property string iconName
    property real diameter: 60
    property real iconSize: 32

    implicitWidth: diameter
    implicitHeight: diameter
    hoverEnabled: true
    opacity: enabled ? 1 : 0.4
    scale: pressed ? 0.95 : 1
    Behavior on scale { NumberAnimation { duration: 200 } }

    background: Rectangle {
        radius: width / 2
        color: button.pressed ? Theme.controlPressed : button.hovered ? Theme.controlHover : Theme.control
        Behavior on color { ColorAnimation { duration: 200 } }
        FocusRing {
            control: button
            shapeRadius: parent.radius
        }
    }
    contentItem: Text {
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Icons.fontFamily
        font.pixelSize: button.iconSize
        color: Theme.text
        text: Icons.glyph(button.iconName)
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
    ToolTip.visible: (hovered || visualFocus) && text !== ""
    ToolTip.text: text
    ToolTip.delay: 500
}
