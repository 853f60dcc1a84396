import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora
import Vellumora.Core

ApplicationWindow {
    id: window

    // The host places and shows the window once it is configured.
    visible: false
    color: Theme.background
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rootFontPx

    Material.theme: Material.Dark
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.text

    Rectangle {
        id: appFrame
        objectName: "appFrame"
        anchors.fill: parent
        color: Theme.teleprompterBackground

        Loader {
            id: pageArea
            objectName: "pageArea"
            anchors.fill: parent
            source: Router.currentPage
        }
        Connections {
            target: Router
            function onReloadRequested() {
                pageArea.active = false
                pageArea.active = true
            }
        }
    }

    NotificationContainer {
        anchors.fill: parent
    }

    FocusScroller {
        focusItem: window.activeFocusItem
    }

    // A hotkey field recording a key takes Ctrl+Q as the key to record.
    function recordsShortcuts(item) {
        return !!item && item.recordsShortcuts === true
    }

    // On every page and from the talent display too; it closes the window as its close
    // button does.
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        enabled: !window.recordsShortcuts(window.activeFocusItem)
        onActivated: HostBridgeService.closeWindow()
    }
}
