pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora

// The editor's bottom sheet for opening or saving: the local file or a cloud provider, and
// for a provider its folders, where a file is picked or a name given.
BottomSheet {
    id: sheet

    // A sheet for saving the script, otherwise for opening one.
    property bool saving: false
    property string suggestedFileName: ""
    // "" shows the choice of place; a provider's identifier shows its folders.
    property string selectedProvider: ""
    property string selectedProviderName: ""
    property string fileName: ""

    signal localFile()
    signal fileSelected(var file)
    signal saveCloud(string fileName)
    signal openSettings()

    title: saving ? qsTr("fileLoader.save") : qsTr("fileLoader.openFile")

    readonly property bool narrow: viewportWidth <= 600
    readonly property real sidePadding: narrow ? Theme.spaceL : Theme.spaceXl
    readonly property real tallest: viewportHeight * (maximized ? 0.95 : 0.85)
    // The order of the cards here, top first.
    readonly property var providerOrder: ["googledrive", "dropbox"]

    function chooseProvider(id, name) {
        if (CloudStore.activeProviderId !== id)
            CloudStore.activateProvider(id)
        selectedProviderName = name
        selectedProvider = id
    }
    function saveToCloud() {
        if (fileName.trim() === "")
            return
        saveCloud(fileName)
        close()
    }

    // Which providers to offer comes from the service backend, asked only now.
    onAboutToShow: CloudStore.loadProviderConfig()
    onSuggestedFileNameChanged: if (suggestedFileName !== "") fileName = suggestedFileName
    onClosed: selectedProvider = ""

    handleName: "editorSheetHandle"
    handleOpacity: 0.3
    handleHoverOpacity: 0.5
    handleStripLights: false
    // Folders get all the room the sheet may take; the choice of place only what it needs.
    height: selectedProvider === "" ? Math.min(tallest, body.implicitHeight + 40) : tallest

    Flickable {
        objectName: "editorSheetPlaces"
        anchors.fill: parent
        visible: sheet.selectedProvider === ""
        clip: true
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: body
            x: sheet.sidePadding
            width: parent.width - 2 * x
            spacing: Theme.spaceL

            Label {
                Layout.topMargin: sheet.narrow ? Theme.spaceM : Theme.spaceL
                color: Theme.text
                font.pixelSize: sheet.narrow ? Theme.fontTitleLarge : Theme.fontHeadlineLarge
                font.weight: Font.Medium
                text: sheet.title
            }
            ProviderCard {
                objectName: "localFileCard"
                Layout.fillWidth: true
                iconName: "laptop"
                text: sheet.saving ? qsTr("cloud.files.saveLocal") : qsTr("cloud.files.openLocal")
                caption: sheet.saving ? qsTr("cloud.files.saveLocalDesc") : qsTr("cloud.files.openLocalDesc")
                onClicked: {
                    sheet.close()
                    sheet.localFile()
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
            Label {
                color: Theme.textOverline
                font.pixelSize: Theme.fontCaption
                font.weight: Font.Medium
                font.letterSpacing: 1.5
                font.capitalization: Font.AllUppercase
                text: qsTr("cloud.storage")
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 1
                rowSpacing: body.spacing
                Repeater {
                    model: CloudStore.providers
                    delegate: ProviderCard {
                        required property string providerId
                        required property string name
                        required iconName
                        required property bool offered
                        required property bool connected
                        readonly property bool usable: offered && connected
                        objectName: "cloudCard_" + providerId
                        Layout.fillWidth: true
                        Layout.row: sheet.providerOrder.indexOf(providerId)
                        enabled: usable
                        text: name
                        caption: !usable ? qsTr("cloud.notConnected")
                               : (sheet.saving ? qsTr("cloud.files.saveTo") : qsTr("cloud.files.openFrom")) + " " + text
                        badge: usable ? "" : qsTr("cloud.notConnected")
                        onClicked: sheet.chooseProvider(providerId, name)
                    }
                }
            }
            IconTextButton {
                objectName: "manageConnections"
                Layout.fillWidth: true
                Layout.bottomMargin: sheet.narrow ? 20 : Theme.spaceXl
                flat: true
                iconName: "tune"
                Material.foreground: Theme.primary
                text: qsTr("cloud.manageConnections")
                onClicked: {
                    sheet.close()
                    sheet.openSettings()
                }
            }
        }
    }

    // A new explorer each time a provider is chosen: it lists its folder again when it appears.
    Repeater {
        model: sheet.selectedProvider !== "" ? [sheet.selectedProvider] : []
        delegate: ColumnLayout {
            objectName: "editorSheetFolders"
            width: parent ? parent.width : 0
            height: parent ? parent.height : 0
            spacing: Theme.spaceS

            RowLayout {
                Layout.leftMargin: sheet.sidePadding - Theme.spaceS
                Layout.rightMargin: sheet.sidePadding
                spacing: Theme.spaceS
                PlainToolButton {
                    objectName: "editorSheetBack"
                    font.family: Icons.fontFamily
                    font.pixelSize: Theme.iconXLarge
                    text: Icons.glyph("arrow-left")
                    label: qsTr("cloud.files.back")
                    onClicked: sheet.selectedProvider = ""
                }
                Label {
                    Layout.fillWidth: true
                    color: Theme.text
                    font.pixelSize: sheet.narrow ? Theme.fontTitle : Theme.fontTitleLarge
                    font.weight: Font.Medium
                    text: sheet.selectedProviderName
                }
            }
            CloudFileExplorer {
                objectName: "editorExplorer"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: sheet.sidePadding - Theme.spaceS
                Layout.rightMargin: sheet.sidePadding - Theme.spaceS
                compactMode: true
                onFileSelected: (file) => {
                    if (sheet.saving) {
                        sheet.fileName = file.name
                        return
                    }
                    sheet.fileSelected(file)
                    sheet.close()
                }
            }
            ColumnLayout {
                visible: sheet.saving
                Layout.fillWidth: true
                Layout.leftMargin: sheet.sidePadding
                Layout.rightMargin: sheet.sidePadding
                Layout.bottomMargin: sheet.narrow ? 20 : Theme.spaceXl
                spacing: Theme.spaceS
                PlainTextField {
                    id: nameField
                    objectName: "cloudFileNameField"
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.spaceS
                    leftPadding: 40
                    topPadding: Theme.spaceS
                    bottomPadding: Theme.spaceS
                    color: Theme.text
                    text: sheet.fileName
                    onTextEdited: sheet.fileName = text
                    onAccepted: sheet.saveToCloud()
                    Accessible.name: qsTr("fileDialog.fileName")
                    // Outlined, its label resting on the outline.
                    background: Rectangle {
                        implicitHeight: 40
                        radius: Theme.radiusSmall
                        color: "transparent"
                        border.width: nameField.activeFocus ? 2 : 1
                        border.color: nameField.activeFocus ? Theme.primary : Theme.controlEdge
                        Label {
                            x: 10
                            y: -height / 2
                            leftPadding: Theme.spaceXs
                            rightPadding: Theme.spaceXs
                            font.pixelSize: Theme.fontCaption
                            color: nameField.activeFocus ? Theme.primary : Theme.textCaption
                            text: qsTr("fileDialog.fileName")
                            background: Rectangle { color: Theme.panel }
                        }
                    }
                    Label {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        font.family: Icons.fontFamily
                        font.pixelSize: Theme.iconLarge
                        color: Theme.textCaption
                        text: Icons.glyph("file-document-outline")
                    }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Theme.textCaption
                    font.pixelSize: Theme.fontCaption
                    text: qsTr("fileDialog.fileNameHint")
                }
                IconTextButton {
                    objectName: "cloudSaveButton"
                    Layout.fillWidth: true
                    fill: Theme.primary
                    Material.foreground: Theme.textOnFill
                    iconName: "content-save"
                    text: qsTr("fileLoader.save")
                    onClicked: sheet.saveToCloud()
                }
            }
        }
    }
}
