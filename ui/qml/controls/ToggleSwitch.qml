import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora

// Material's switch with its knob drawn plainly: the knob's shadow layer is left out by the
// software renderer (used without a GPU), and the knob with it. A long text wraps beside the
// switch rather than being cut off in a narrow window.
Switch {
    id: control

    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: control.enabled ? control.Material.foreground : control.Material.hintTextColor
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
    }

    indicator: Item {
        implicitWidth: 38
        implicitHeight: 32
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2

        Rectangle {
            width: parent.width
            height: 14
            radius: height / 2
            y: (parent.height - height) / 2
            FocusRing {
                control: control
                shapeRadius: parent.radius
                gap: 5
            }
            color: !control.enabled ? control.Material.switchDisabledTrackColor
                                    : control.checked ? control.Material.switchCheckedTrackColor : control.Material.switchUncheckedTrackColor
        }
        Rectangle {
            objectName: "switchHalo"
            width: 32
            height: 32
            radius: width / 2
            x: knob.x + (knob.width - width) / 2
            y: knob.y + (knob.height - height) / 2
            visible: control.enabled && (control.down || control.hovered || control.visualFocus)
            color: control.checked ? control.Material.highlightedRippleColor : control.Material.rippleColor
        }
        Rectangle {
            id: knob
            objectName: "switchKnob"
            width: 20
            height: 20
            radius: width / 2
            x: Math.max(0, Math.min(parent.width - width, control.visualPosition * parent.width - width / 2))
            y: (parent.height - height) / 2
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.25)
            color: !control.enabled ? control.Material.switchDisabledHandleColor
                                    : control.checked ? control.Material.switchCheckedHandleColor : control.Material.switchUncheckedHandleColor
            Behavior on x {
                enabled: !control.pressed
                SmoothedAnimation { duration: 300 }
            }
        }
    }
}
