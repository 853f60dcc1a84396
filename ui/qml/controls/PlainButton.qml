import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora

// Material's button without its shadow layer and ripple. The software renderer (used without
// a GPU) leaves such a layer out, fill and all, and paints the ripple in the window's corner;
// hover and press tint the fill instead, under every renderer alike.
Button {
    id: control

    // Material writes a button's text in capitals letter by letter, which leaves a "ß" as it
    // is ("SCHLIEßEN"); a text with one shows as written instead.
    font.capitalization: text.indexOf("\u00df") >= 0 ? Font.MixedCase : Font.AllUppercase

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: control.Material.buttonHeight
        radius: Theme.radiusXSmall
        color: !control.enabled ? control.Material.buttonDisabledColor
                                : control.highlighted ? control.Material.highlightedButtonColor : control.Material.buttonColor

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: control.enabled && (control.down || control.hovered || control.visualFocus)
            opacity: control.down ? 1 : 0.6
            color: control.flat && control.highlighted ? control.Material.highlightedRippleColor : control.Material.rippleColor
        }
        FocusRing {
            control: control
            shapeRadius: parent.radius
        }
    }
}
