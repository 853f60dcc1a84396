import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora

// Shown while the sign-in service does not answer: what it is for, and how to run one's own,
// with the README's section on it.
Rectangle {
    id: notice
    objectName: "signInServiceNotice"

    // A QVariantMap: read as a script object, whose keys the linter does not check.
    readonly property var versionInfo: HostBridgeService.versionInfo
    // The README's section on running the service, on the project's own pages.
    readonly property string guide: versionInfo.repository + "#host-your-own-service-backend"

    visible: CloudStore.serviceUnavailable
    implicitHeight: column.implicitHeight + 2 * Theme.spaceL
    radius: Theme.radiusMedium
    color: Theme.tint(Theme.warning, 0.16)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.spaceL
        spacing: Theme.spaceS
        RowLayout {
            spacing: Theme.spaceM
            Label {
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconXLarge
                color: Theme.warning
                text: Icons.glyph("alert")
            }
            Label {
                objectName: "signInServiceNoticeTitle"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.weight: Font.Medium
                color: Theme.text
                text: qsTr("cloud.serviceUnavailableTitle")
            }
        }
        Label {
            objectName: "signInServiceNoticeText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.text
            text: qsTr("cloud.selfHostingHelp")
        }
        PlainButton {
            objectName: "signInServiceGuide"
            flat: true
            highlighted: true
            text: qsTr("cloud.selfHostingLink")
            Accessible.name: text
            onClicked: HostBridgeService.openUrl(notice.guide)
        }
    }
}
