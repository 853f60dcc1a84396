import QtQuick
import QtQuick.Layouts
import Vellumora

// Key and gamepad bindings. The rows and their pollers exist only while the panel is shown.
ColumnLayout {
    objectName: "controlsPanel"
    property bool shown: false
    spacing: Theme.spaceXl

    Loader {
        Layout.fillWidth: true
        Layout.topMargin: Theme.spaceL
        Layout.bottomMargin: Theme.spaceL
        active: parent.shown
        sourceComponent: ColumnLayout {
            spacing: Theme.spaceXl
            HotkeysSection { Layout.fillWidth: true }
            GamepadSections { Layout.fillWidth: true }
        }
    }
}
