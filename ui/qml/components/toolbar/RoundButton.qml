import QtQuick
import QtQuick.Controls
import Vellumora.Core

// A black round toolbar button with a white icon.
AbstractButton {
    id: button

    property string iconName
    property real diameter: 60

    implicitWidth: diameter
    implicitHeight: diameter
    hoverEnabled: true
    scale: pressed ? 0.95 : 1
    Behavior on scale { NumberAnimation { duration: 200 } }

    background: Rectangle {
        radius: width / 2
        color: button.pressed ? "#222222" : button.hovered ? "#111111" : "#000000"
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    contentItem: Text {
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Icons.fontFamily
        font.pixelSize: 32
        color: "#ffffff"
        text: Icons.glyph(button.iconName)
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
}
