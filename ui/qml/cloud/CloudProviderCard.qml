import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// One storage provider on the Cloud tab: its state, its account and what can be done.
Item {
    id: card
    objectName: "providerCard_" + providerId

    property string providerId
    property string name
    property string iconName
    property bool connected: false
    property bool active: false
    property bool connecting: false
    property bool revoking: false
    property string accountName
    property string accountEmail
    property bool blocked: false

    signal mainClicked()
    signal revokeClicked()

    implicitHeight: body.implicitHeight + 32

    HoverHandler { id: hover }

    // A soft shadow under the raised card; no effect layer, which the software renderer lacks.
    Rectangle {
        anchors.fill: face
        anchors.topMargin: Theme.spaceXs
        radius: face.radius
        color: Theme.shadow
        opacity: hover.hovered ? 0.45 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    Rectangle {
        id: face
        width: parent.width
        height: parent.height
        y: hover.hovered ? -2 : 0
        Behavior on y { NumberAnimation { duration: 200 } }
        radius: Theme.radiusMedium
        color: card.connected ? Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.14) : Theme.dialog
        border.width: card.connected ? 0 : 1
        border.color: Theme.outline

        ColumnLayout {
            id: body
            anchors.fill: parent
            anchors.margins: Theme.spaceL
            spacing: Theme.spaceM

            RowLayout {
                spacing: Theme.spaceL
                Rectangle {
                    implicitWidth: 48
                    implicitHeight: 48
                    radius: 24
                    color: card.connected ? Theme.success : Theme.dialogRaised
                    Label {
                        anchors.centerIn: parent
                        font.family: Icons.fontFamily
                        font.pixelSize: 26
                        color: Theme.textOnFill
                        text: Icons.glyph(card.iconName)
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spaceXxs
                    Label {
                        font.pixelSize: Theme.fontBodyLarge
                        font.weight: Font.Medium
                        text: card.name
                    }
                    RowLayout {
                        spacing: Theme.spaceXs
                        Label {
                            visible: card.connected
                            font.family: Icons.fontFamily
                            color: Theme.success
                            text: Icons.glyph("check-circle")
                        }
                        Label {
                            objectName: "connectionState"
                            color: card.connected ? Theme.success : Theme.textCaption
                            font.pixelSize: Theme.fontSecondary
                            text: card.connected ? qsTr("cloud.connected") : qsTr("cloud.notConnected")
                        }
                    }
                }
            }

            ColumnLayout {
                visible: card.accountName !== "" || card.accountEmail !== ""
                spacing: 0
                Label { text: card.accountName }
                Label {
                    color: Theme.textCaption
                    font.pixelSize: Theme.fontCaption
                    text: card.accountEmail
                }
            }

            PlainButton {
                objectName: "providerMainButton"
                Layout.fillWidth: true
                highlighted: !card.active
                Material.accent: Theme.primary
                Material.background: card.active ? Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.3) : undefined
                enabled: !card.blocked && !(card.connected && card.active)
                text: card.connecting ? ""
                    : card.active ? qsTr("cloud.activeProvider")
                    : card.connected ? qsTr("cloud.setAsActive") : qsTr("cloud.connect")
                // The cards sit side by side: each button says which provider it is for.
                Accessible.name: card.active || card.connected ? text
                               : I18nStore.fill(qsTr("cloud.connectProvider"), {provider: card.name})
                onClicked: card.mainClicked()
                Label {
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.spaceM
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.active && !card.connecting
                    font.family: Icons.fontFamily
                    font.pixelSize: Theme.iconMedium
                    color: Theme.success
                    text: Icons.glyph("check")
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    running: card.connecting
                    visible: running
                }
            }

            PlainButton {
                objectName: "revokeButton"
                Layout.fillWidth: true
                visible: card.connected && !card.active
                flat: true
                font.pixelSize: Theme.fontCaption
                Material.foreground: Theme.error
                enabled: !card.blocked && !card.revoking
                text: card.revoking ? "" : qsTr("cloud.revokeAccess")
                onClicked: card.revokeClicked()
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    running: card.revoking
                    visible: running
                }
            }
        }
    }
}
