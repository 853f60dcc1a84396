import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora

// The editor's bottom sheet for opening or saving: where the script comes from or goes to.
BottomSheet {
    id: sheet

    // "open" or "save"
    property string mode: "open"

    signal localFile()

    readonly property bool narrow: viewportWidth <= 600

    handleName: "editorSheetHandle"
    handleOpacity: 0.3
    handleHoverOpacity: 0.5
    handleStripLights: false
    height: Math.min(viewportHeight * (maximized ? 0.95 : 0.85), body.implicitHeight + 40)

    Flickable {
        anchors.fill: parent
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
                color: Theme.text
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
