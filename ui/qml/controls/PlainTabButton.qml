import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora

// Material's tab with a plain hover tint in place of its ripple, which the software renderer
// paints in the window's corner.
TabButton {
    id: control

    background: Rectangle {
        implicitHeight: control.Material.touchTarget
        color: control.enabled && (control.down || control.hovered || control.visualFocus) ? control.Material.rippleColor
                                                                                          : "transparent"
        // Inside the tab: neighbours sit flush and the bar clips what lies outside.
        FocusRing {
            control: control
            gap: -6
        }
    }
}
