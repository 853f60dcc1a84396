import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora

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
        anchors.topMargin: 4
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
        radius: 8
        color: card.connected ? Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.14) : Theme.dialog
        border.width: card.connected ? 0 : 1
        border.color: Theme.outline

        ColumnLayout {
            id: body
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            RowLayout {
                spacing: 16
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
                    spacing: 2
                    Label {
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        text: card.name
                    }
                    RowLayout {
                        spacing: 4
                        Label {
                            visible: card.connected
                            font.family: Icons.fontFamily
                            color: Theme.success
                            text: Icons.glyph("check-circle")
                        }
                        Label {
                            objectName: "connectionState"
                            color: card.connected ? Theme.success : Theme.textCaption
                            font.pixelSize: 13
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
                    font.pixelSize: 12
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
                onClicked: card.mainClicked()
                Label {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.active && !card.connecting
                    font.family: Icons.fontFamily
                    font.pixelSize: 18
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
                font.pixelSize: 12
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
