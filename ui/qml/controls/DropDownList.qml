pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora

// Material's drop-down list drawn without shadow layers and ripples. The software renderer
// (used without a GPU) leaves those layers out, so the open list had no background over the
// controls below; ripples it paints in the window's corner. The model is a list of values,
// or of objects read through textRole. A list is named by its label, not by the value it shows.
ComboBox {
    id: control

    required property string label

    Accessible.name: label

    // The shown value as plain text: Material's read-only field in its place is an unnamed
    // edit field to a screen reader.
    contentItem: Text {
        leftPadding: control.mirrored ? 0 : 12
        rightPadding: control.mirrored ? 12 : 0
        topPadding: 6
        bottomPadding: 6
        text: control.displayText
        font: control.font
        color: control.enabled ? control.Material.foreground : control.Material.hintTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        // Read out after the list's name, as its value.
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: control.Material.buttonHeight
        radius: Theme.radiusXSmall
        color: Theme.dialogRaised
        // The list's edge stands out from the dialog around it.
        border.width: 1
        border.color: control.enabled ? Theme.controlEdge : Theme.outline
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: control.enabled && (control.pressed || control.hovered || control.visualFocus)
            color: control.Material.rippleColor
        }
        FocusRing {
            control: control
            shapeRadius: parent.radius
        }
    }

    delegate: ItemDelegate {
        id: entry
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        text: control.textRole ? modelData[control.textRole] : modelData
        Material.foreground: control.currentIndex === index ? control.Material.accentColor : control.Material.foreground
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
        background: Rectangle {
            implicitHeight: control.Material.delegateHeight
            color: entry.down ? control.Material.rippleColor
                              : entry.highlighted || entry.hovered ? control.Material.listHighlightColor : "transparent"
        }
    }

    popup.background: Rectangle {
        objectName: "dropDownListBackground"
        radius: Theme.radiusXSmall
        color: Theme.dialogRaised
        border.width: 1
        border.color: Theme.dialogBorder
    }
}
