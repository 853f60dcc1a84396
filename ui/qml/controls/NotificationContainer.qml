import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// The banner of the displayed notification, above every page. It never closes by itself:
// all timing belongs to the notification service.
Item {
    id: root

    readonly property var entry: Notification.currentNotification
    readonly property bool narrow: width < 600
    property var lastEntry: null
    readonly property real safeAreaTop: 0

    onEntryChanged: if (entry) lastEntry = entry

    Rectangle {
        id: banner
        objectName: "notificationBanner"

        readonly property bool shown: root.entry !== undefined && root.entry !== null

        anchors.horizontalCenter: parent.horizontalCenter
        y: root.safeAreaTop + 60
        width: Math.min(Math.max(content.implicitWidth + 32, 344), 672, root.width - 16)
        height: Math.max(48, content.implicitHeight + 12)
        radius: Theme.radiusSmall
        color: Theme.colorFor(Notification.getColor(root.lastEntry ? root.lastEntry.type : "info"))
        opacity: shown ? 1 : 0
        scale: shown ? 1 : 0.9
        visible: opacity > 0
        layer.enabled: visible

        Behavior on opacity { NumberAnimation { duration: banner.shown ? 150 : 300; easing.type: Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: banner.shown ? 150 : 300; easing.type: Easing.OutCubic } }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            enabled: banner.shown
            onClicked: Notification.hideCurrent()
        }

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: Theme.spaceL
            anchors.rightMargin: 6
            spacing: Theme.spaceS

            Text {
                objectName: "notificationIcon"
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconLarge
                color: Theme.textOnFill
                text: {
                    switch (root.lastEntry ? root.lastEntry.type : "info") {
                    case "error": return Icons.glyph("alert-circle")
                    case "success": return Icons.glyph("check-circle")
                    case "warning": return Icons.glyph("alert")
                    default: return Icons.glyph("information")
                    }
                }
            }

            Label {
                objectName: "notificationMessage"
                Layout.fillWidth: true
                Layout.maximumWidth: 672 - 110
                // The 1.4 line height adds its space below the text: balance it above.
                Layout.topMargin: font.pixelSize * 0.4
                wrapMode: Text.Wrap
                color: Theme.textOnFill
                font.pointSize: Theme.remToPoints(root.narrow ? 0.9 : 0.95)
                lineHeight: 1.4
                text: root.lastEntry ? root.lastEntry.message : ""
            }

            // What the message offers to do, when it offers anything.
            PlainButton {
                objectName: "notificationAction"
                visible: text !== ""
                flat: true
                Material.foreground: Theme.textOnFill
                text: root.lastEntry && root.lastEntry.actionLabel ? root.lastEntry.actionLabel : ""
                onClicked: if (root.entry) Notification.runAction(root.entry.id)
            }

            PlainToolButton {
                objectName: "notificationClose"
                flat: true
                implicitWidth: 36
                implicitHeight: 36
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconMedium
                text: Icons.glyph("close")
                Material.foreground: Theme.textOnFill
                label: qsTr("common.close")
                onClicked: Notification.hideCurrent()
            }
        }
    }
}
