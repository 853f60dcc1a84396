import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// The sheet that slides up from the bottom: the commands that do not fit on the toolbar,
// and a compact settings view in their place. Its view, tab and size survive closing.
Popup {
    id: menu
    objectName: "actionsMenu"

    property bool mirrorH: false
    property bool mirrorV: false
    property bool isTheaterMode: false
    property bool initialSettingsView: false
    // The editor's own options sheet has no editor to open.
    property bool canOpenEditor: false

    property bool settingsViewShown: initialSettingsView
    property bool maximized: false
    property string activeSettingsTab: "appearance"
    readonly property var settingsTabs: ["appearance", "controls", "about"]

    signal stepLines(real lines)
    signal goHome()
    signal goEnd()
    signal mirrorToggle(string axis)
    signal toggleTheater()
    signal openEditor()

    readonly property real viewportWidth: parent ? parent.width : 1024
    readonly property real viewportHeight: parent ? parent.height : 768
    readonly property int widthClass: viewportWidth <= 360 ? 0 : viewportWidth < 600 ? 1 : 2
    readonly property real cardMaxHeight: maximized ? viewportHeight - 100 : viewportHeight * 0.33
    readonly property real tabAreaHeight: Math.max(0, maximized ? viewportHeight - 200 : viewportHeight * 0.33 - 100)
    // The slide of the enter and exit transitions, kept apart from the placement.
    property real slide: 0

    parent: Overlay.overlay
    modal: true
    // Takes the keyboard so that an unbound Escape reaches it.
    focus: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    z: 10000
    padding: 0
    x: 0
    width: viewportWidth
    height: cardMaxHeight
    y: viewportHeight - height
    Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

    enter: Transition { NumberAnimation { property: "slide"; from: menu.height; to: 0; duration: 250; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "slide"; from: 0; to: menu.height; duration: 200; easing.type: Easing.InCubic } }

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }

    background: Item {
        transform: Translate { y: menu.slide }
        // The upward shadow, drawn as a gradient since the software renderer has no blur.
        Rectangle {
            width: parent.width
            height: 20
            y: -height
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.5) }
            }
        }
        Rectangle {
            objectName: "sheetCard"
            anchors.fill: parent
            radius: 16
            color: "#1a1a1a"
            Rectangle { width: parent.width; height: parent.radius; anchors.bottom: parent.bottom; color: parent.color }
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        transform: Translate { y: menu.slide }

        AbstractButton {
            id: handle
            objectName: "sheetHandle"
            Layout.fillWidth: true
            implicitHeight: 24
            hoverEnabled: true
            Accessible.name: menu.maximized ? qsTr("toolbar.minimize") : qsTr("toolbar.expand")
            onClicked: menu.maximized = !menu.maximized
            background: Rectangle {
                radius: 16
                color: handle.pressed ? Qt.rgba(1, 1, 1, 0.08) : handle.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
            }
            contentItem: Item {
                Rectangle {
                    x: (parent.width - width) / 2
                    y: 12
                    width: 40
                    height: 4
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.4)
                }
            }
        }

        Flickable {
            id: scroller
            objectName: "sheetContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: body.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Item {
                id: body
                readonly property real maxWidth: menu.widthClass === 2 ? 600 : 500
                readonly property real topPadding: [12, 16, 20][menu.widthClass]
                readonly property real sidePadding: [16, 24, 32][menu.widthClass]
                readonly property real bottomPadding: menu.widthClass === 0 ? 160 : 180
                width: scroller.width
                height: topPadding + views.implicitHeight + bottomPadding

                ColumnLayout {
                    id: views
                    x: Math.max(body.sidePadding, (parent.width - width) / 2)
                    y: body.topPadding
                    width: Math.min(body.maxWidth, parent.width) - 2 * body.sidePadding
                    spacing: 0

                    ActionsView {
                        visible: !menu.settingsViewShown
                        Layout.fillWidth: true
                        menu: menu
                    }
                    SheetSettingsView {
                        visible: menu.settingsViewShown
                        Layout.fillWidth: true
                        menu: menu
                    }
                }
            }
        }
    }
}
