import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// Where the data lives and what leaves the computer, and when, as an outlined notice.
SettingsSection {
    title: qsTr("settings.storageInfo")
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: notes.implicitHeight + 24
        radius: Theme.radiusSmall
        color: "transparent"
        border.width: 1
        border.color: Theme.info
        ColumnLayout {
            id: notes
            x: 12
            y: 12
            width: parent.width - 24
            spacing: Theme.spaceS
            Label {
                objectName: "localStorageNote"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("settings.localStorageNote")
            }
            Label {
                objectName: "cloudTrafficNote"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.textCaption
                text: I18nStore.fill(qsTr("settings.cloudTrafficNote"), { address: DesktopEnrollmentService.baseUrl })
            }
        }
    }
}
