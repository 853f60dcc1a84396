import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// The product, its version and where its source lives.
ColumnLayout {
    id: panel
    objectName: "aboutPanel"
    spacing: Theme.spaceL

    // A QVariantMap: read as a script object, whose keys the linter does not check.
    readonly property var versionInfo: HostBridgeService.versionInfo

    Label {
        objectName: "aboutTitle"
        Layout.fillWidth: true
        Layout.topMargin: Theme.spaceXl
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Theme.fontHeadlineLarge
        font.weight: Font.Medium
        wrapMode: Text.Wrap
        text: panel.versionInfo.name + " - " + qsTr("settings.subtitle")
    }
    Label {
        objectName: "aboutVersion"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: qsTr("settings.version") + ": " + panel.versionInfo.version
    }
    Label {
        objectName: "aboutNotice"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        opacity: 0.8
        text: panel.versionInfo.copyright + "\n" + qsTr("settings.licenseNotice")
    }
    IconTextButton {
        objectName: "repositoryButton"
        Layout.alignment: Qt.AlignHCenter
        flat: true
        iconName: "github"
        text: qsTr("settings.repository")
        outline: Theme.primary
        onClicked: HostBridgeService.openUrl(panel.versionInfo.repository)
    }
}
