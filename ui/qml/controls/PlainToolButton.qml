import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora

// Material's tool button with a plain hover tint in place of its ripple, which the software
// renderer paints in the window's corner. Its text is an icon glyph: label names it for screen
// readers and in its tooltip, so that the glyph is never read out.
ToolButton {
    id: control

    required property string label

    Accessible.name: label
    ToolTip.visible: (hovered || visualFocus) && label !== ""
    ToolTip.text: label
    ToolTip.delay: 500

    background: Rectangle {
        readonly property bool round: control.contentItem.width <= control.contentItem.height
        implicitWidth: control.Material.touchTarget
        implicitHeight: control.Material.touchTarget
        x: (control.width - width) / 2
        y: (control.height - height) / 2
        width: round ? Math.min(control.width, control.height) : control.width
        height: round ? width : control.height
        radius: round ? width / 2 : Theme.radiusXSmall
        color: control.enabled && (control.down || control.hovered || control.visualFocus) ? control.Material.rippleColor
                                                                                          : "transparent"
        FocusRing {
            control: control
            shapeRadius: parent.radius
            gap: 0
        }
    }
}
