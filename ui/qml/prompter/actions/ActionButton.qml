import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// A large square button of the actions menu: a 32 px icon over a short text.
AbstractButton {
    id: button

    property string iconName
    property bool active: false
    // An on/off command: it is checkable, and checked while active.
    property bool toggle: false
    // 0: 360 px and narrower, 1: up to 599 px, 2: wider.
    property int widthClass: 2

    verticalPadding: [Theme.spaceM, Theme.spaceL, 20][widthClass]
    horizontalPadding: [6, Theme.spaceS, Theme.spaceM][widthClass]

    // Equal columns: every cell starts from the same width and grows alike.
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    Layout.fillHeight: true
    implicitHeight: Math.max([80, 90, 100][widthClass], implicitContentHeight + topPadding + bottomPadding)
    hoverEnabled: true
    scale: pressed ? 0.95 : 1
    Behavior on scale { NumberAnimation { duration: 200 } }
    Accessible.role: Accessible.Button
    Accessible.name: text
    checkable: toggle
    checked: active
    // The click runs the command, which sets active; the button's own toggle would cut the binding.
    onToggled: checked = Qt.binding(() => active)

    background: Rectangle {
        radius: Theme.radiusLarge
        color: button.active ? (button.hovered ? Theme.selectedHover : Theme.selected)
             : button.pressed ? Theme.controlPressed : button.hovered ? Theme.controlHover : Theme.control
        Behavior on color { ColorAnimation { duration: 200 } }
        FocusRing {
            control: button
            shapeRadius: parent.radius
        }
    }

    contentItem: Item {
        implicitHeight: column.implicitHeight
        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width
            spacing: Theme.spaceS
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                font.family: Icons.fontFamily
                font.pixelSize: 32
                color: Theme.text
                text: Icons.glyph(button.iconName)
            }
            Text {
                objectName: "actionText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeight: 1.2
                font.family: Theme.fontFamily
                font.pixelSize: [11, Theme.fontCaption, Theme.fontSecondary][button.widthClass]
                color: Theme.text
                text: button.text
            }
        }
    }
}
