import QtQuick
import QtQuick.Controls
import Vellumora

// The editor's six round buttons in a dark pill at the bottom.
Item {
    id: toolbar
    objectName: "editorToolbar"

    property bool saving: false

    signal newFile()
    signal openFile()
    signal save()
    signal openSettings()
    signal markdownHelp()
    signal close()

    readonly property real viewportWidth: parent ? parent.width : 1024
    readonly property int widthClass: viewportWidth <= 360 ? 0 : viewportWidth < 600 ? 1 : 2
    readonly property real buttonDiameter: [48, 52, 56][widthClass]
    readonly property real gap: [Theme.spaceS, Theme.spaceM, Theme.spaceL][widthClass]
    readonly property real horizontalPadding: [Theme.spaceL, 20, Theme.spaceXl][widthClass]
    readonly property real verticalPadding: widthClass === 2 ? 10 : Theme.spaceS
    readonly property real minimumWidth: widthClass === 0 ? 280 : 320
    readonly property real maximumWidth: widthClass === 2 ? 600 : viewportWidth - 40
    readonly property real naturalWidth: 6 * buttonDiameter + 5 * gap + 2 * horizontalPadding

    z: 1000
    width: Math.max(minimumWidth, Math.min(maximumWidth, naturalWidth))
    height: buttonDiameter + 2 * verticalPadding
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 20

    Rectangle {
        anchors.fill: pill
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        radius: pill.radius
        color: Theme.tint(Theme.shadow, 0.25)
    }
    // The buttons sit on the pill, their focus rings too.
    Rectangle {
        id: pill
        anchors.fill: parent
        radius: 28
        color: Theme.panel

        Row {
            anchors.centerIn: parent
            // Narrow windows squeeze the gaps before anything overflows.
            spacing: Math.max(0, Math.min(toolbar.gap, (toolbar.width - 2 * toolbar.horizontalPadding - 6 * toolbar.buttonDiameter) / 5))

            component EditorButton: RoundButton {
                iconSize: 28
            }

            EditorButton {
                objectName: "editorNew"
                diameter: toolbar.buttonDiameter
                iconName: "file-plus"
                text: qsTr("fileLoader.newFile")
                onClicked: toolbar.newFile()
            }
            EditorButton {
                objectName: "editorOpen"
                diameter: toolbar.buttonDiameter
                iconName: "folder-open"
                text: qsTr("fileLoader.openFile")
                onClicked: toolbar.openFile()
            }
            EditorButton {
                objectName: "editorSave"
                diameter: toolbar.buttonDiameter
                iconName: "content-save"
                text: qsTr("fileLoader.save")
                enabled: !toolbar.saving
                onClicked: toolbar.save()
            }
            EditorButton {
                objectName: "editorOptions"
                diameter: toolbar.buttonDiameter
                iconName: "tune"
                text: qsTr("settings.options")
                onClicked: toolbar.openSettings()
            }
            EditorButton {
                objectName: "editorHelp"
                diameter: toolbar.buttonDiameter
                iconName: "help-circle-outline"
                text: qsTr("editor.markdownHelp")
                onClicked: toolbar.markdownHelp()
            }
            EditorButton {
                objectName: "editorClose"
                diameter: toolbar.buttonDiameter
                iconName: "close"
                text: qsTr("common.close")
                onClicked: toolbar.close()
            }
        }
    }
}
