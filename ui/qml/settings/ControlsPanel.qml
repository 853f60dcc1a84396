import QtQuick
import QtQuick.Layouts
import Vellumora

// Key and gamepad bindings. The rows and their pollers exist only while the panel is shown.
ColumnLayout {
    objectName: "controlsPanel"
    property bool shown: false
    spacing: 24

    Loader {
        Layout.fillWidth: true
        Layout.topMargin: 16
        Layout.bottomMargin: 16
        active: parent.shown
        sourceComponent: ColumnLayout {
            spacing: 24
            HotkeysSection { Layout.fillWidth: true }
            GamepadSections { Layout.fillWidth: true }
        }
    }
}
