import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora.Core

// An outlined choice of where a script comes from or goes to.
AbstractButton {
    id: card

    property string iconName
    property string caption

    hoverEnabled: true
    opacity: enabled ? 1 : 0.5
    implicitHeight: 72
    padding: 16
    transform: Translate { y: card.hovered && card.enabled ? -2 : 0 }
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: caption

    background: Rectangle {
        radius: 8
        color: Qt.rgba(1, 1, 1, card.hovered ? 0.08 : 0.05)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, card.hovered ? 0.2 : 0.12)
    }
    contentItem: RowLayout {
        spacing: 16
        Label {
            font.family: Icons.fontFamily
            font.pixelSize: 32
            color: "#ffffff"
            text: Icons.glyph(card.iconName)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                color: "#ffffff"
                font.pixelSize: 16
                font.weight: Font.Medium
                text: card.text
            }
            Label {
                Layout.fillWidth: true
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 13
                wrapMode: Text.Wrap
                text: card.caption
            }
        }
    }
}
