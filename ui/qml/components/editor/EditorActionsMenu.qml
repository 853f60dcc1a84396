import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// The editor's bottom sheet for opening or saving: where the script comes from or goes to.
Popup {
    id: sheet

    // "open" or "save"
    property string mode: "open"
    property bool maximized: false

    signal localFile()

    readonly property real viewportWidth: parent ? parent.width : 1024
    readonly property real viewportHeight: parent ? parent.height : 768
    readonly property bool narrow: viewportWidth <= 600
    property real slide: 0

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    z: 10000
    padding: 0
    x: 0
    width: viewportWidth
    height: Math.min(viewportHeight * (maximized ? 0.95 : 0.85), body.implicitHeight + 40)
    y: viewportHeight - height
    Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

    enter: Transition { NumberAnimation { property: "slide"; from: sheet.height; to: 0; duration: 250; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "slide"; from: 0; to: sheet.height; duration: 200; easing.type: Easing.InCubic } }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }

    background: Rectangle {
        transform: Translate { y: sheet.slide }
        radius: 16
        color: "#1a1a1a"
        Rectangle { width: parent.width; height: parent.radius; anchors.bottom: parent.bottom; color: parent.color }
    }

    contentItem: ColumnLayout {
        spacing: 0
        transform: Translate { y: sheet.slide }

        AbstractButton {
            id: handle
            objectName: "editorSheetHandle"
            Layout.fillWidth: true
            implicitHeight: 24
            hoverEnabled: true
            Accessible.name: sheet.maximized ? qsTr("toolbar.minimize") : qsTr("toolbar.expand")
            onClicked: sheet.maximized = !sheet.maximized
            contentItem: Item {
                Rectangle {
                    x: (parent.width - width) / 2
                    y: 10
                    width: 40
                    height: 4
                    radius: 2
                    color: Qt.rgba(1, 1, 1, handle.hovered ? 0.5 : 0.3)
                }
            }
            background: null
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: body
                x: sheet.narrow ? 16 : 24
                width: parent.width - 2 * x
                spacing: 16

                Label {
                    Layout.topMargin: sheet.narrow ? 12 : 16
                    color: "#ffffff"
                    font.pixelSize: sheet.narrow ? 20 : 24
                    font.weight: Font.Medium
                    text: sheet.mode === "save" ? qsTr("fileLoader.save") : qsTr("fileLoader.openFile")
                }
                ProviderCard {
                    objectName: "localFileCard"
                    Layout.fillWidth: true
                    Layout.bottomMargin: sheet.narrow ? 20 : 24
                    iconName: "laptop"
                    text: sheet.mode === "save" ? qsTr("cloud.files.saveLocal") : qsTr("cloud.files.openLocal")
                    caption: sheet.mode === "save" ? qsTr("cloud.files.saveLocalDesc") : qsTr("cloud.files.openLocalDesc")
                    onClicked: {
                        sheet.close()
                        sheet.localFile()
                    }
                }
            }
        }
    }
}
