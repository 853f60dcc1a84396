import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// An outlined choice of where a script comes from or goes to.
AbstractButton {
    id: card

    property string iconName
    property string caption
    // A small warning chip at the end, when set.
    property string badge

    hoverEnabled: true
    opacity: enabled ? 1 : 0.5
    implicitHeight: 72
    padding: Theme.spaceL
    transform: Translate { y: card.hovered && card.enabled ? -2 : 0 }
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: caption

    background: Rectangle {
        radius: Theme.radiusMedium
        color: card.hovered ? Theme.cardHover : Theme.card
        border.width: 1
        border.color: card.hovered ? Theme.outlineHover : Theme.outline
        FocusRing {
            control: card
            shapeRadius: parent.radius
        }
    }
    contentItem: RowLayout {
        spacing: Theme.spaceL
        Label {
            font.family: Icons.fontFamily
            font.pixelSize: 32
            color: Theme.text
            text: Icons.glyph(card.iconName)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceXxs
            Label {
                Layout.fillWidth: true
                color: Theme.text
                font.pixelSize: Theme.fontBodyLarge
                font.weight: Font.Medium
                text: card.text
            }
            Label {
                Layout.fillWidth: true
                color: Theme.textCaption
                font.pixelSize: Theme.fontSecondary
                wrapMode: Text.Wrap
                text: card.caption
            }
        }
        Rectangle {
            objectName: "providerCardBadge"
            visible: card.badge !== ""
            implicitWidth: badgeText.implicitWidth + 16
            implicitHeight: 24
            radius: Theme.radiusLarge
            color: Theme.tint(Theme.warning, 0.16)
            Label {
                id: badgeText
                anchors.centerIn: parent
                color: Theme.warning
                font.pixelSize: Theme.fontCaption
                text: card.badge
            }
        }
    }
}
