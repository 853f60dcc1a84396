import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora

// Where the data lives, as an outlined information notice.
SettingsSection {
    title: qsTr("settings.storageInfo")
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: note.implicitHeight + 24
        radius: Theme.radiusSmall
        color: "transparent"
        border.width: 1
        border.color: Theme.info
        Label {
            id: note
            x: 12
            y: 12
            width: parent.width - 24
            wrapMode: Text.Wrap
            text: qsTr("settings.localStorageNote")
        }
    }
}
