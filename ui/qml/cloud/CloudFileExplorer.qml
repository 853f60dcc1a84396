pragma ComponentBehavior: Bound
import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// Browses the active provider's folders over the cloud store's listing. Compact mode is the
// editor's: the navigation row and the list. Full mode adds a title and each entry's own
// open, download and delete.
Item {
    id: explorer
    objectName: "cloudFileExplorer"

    property bool compactMode: false
    // Off where the page around the explorer shows the store's failure already.
    property bool showsError: true
    // Google Drive keeps what is deleted in its trash; the dialog says so.
    readonly property bool movesToTrash: providerId === "googledrive"

    signal fileSelected(var file)
    signal fileOpened(var file)

    readonly property alias explorerState: logic
    readonly property alias deleteDialog: deleteDialog
    readonly property alias downloadDialog: downloadDialog
    readonly property var selected: logic.selectedFile
    readonly property var doomed: logic.fileToDelete
    readonly property string providerId: CloudStore.activeProviderId
    readonly property var provider: CloudStore.activeProvider

    CloudExplorerState {
        id: logic
        onFileSelected: (file) => explorer.fileSelected(file)
        onDownloadReady: (fileName) => {
            downloadDialog.selectedFile = downloadDialog.currentFolder + "/" + fileName
            downloadDialog.open()
        }
        onDeleteDialogChanged: logic.deleteDialogOpen ? deleteDialog.open() : deleteDialog.close()
    }
    Component.onCompleted: logic.start()

    implicitWidth: 400
    implicitHeight: 400

    Rectangle {
        anchors.fill: parent
        visible: !explorer.compactMode
        radius: Theme.radiusMedium
        color: Theme.dialog
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: explorer.compactMode ? Theme.spaceS : Theme.spaceL
        spacing: 0

        RowLayout {
            visible: !explorer.compactMode
            Layout.bottomMargin: Theme.spaceL
            spacing: Theme.spaceS
            Label {
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconXxLarge
                color: Theme.primary
                text: Icons.glyph("folder-open")
            }
            Label {
                objectName: "cloudExplorerTitle"
                color: Theme.text
                font.pixelSize: Theme.fontTitleLarge
                font.weight: Font.Medium
                text: qsTr("cloud.files.title")
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.spaceL
            spacing: Theme.spaceS
            PlainToolButton {
                objectName: "cloudBack"
                visible: CloudStore.currentPath !== ""
                implicitWidth: 36
                implicitHeight: 36
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconLarge
                text: Icons.glyph("arrow-left")
                label: qsTr("cloud.files.back")
                onClicked: logic.goBack()
            }
            CloudChip {
                objectName: "cloudFolderChip"
                Layout.maximumWidth: explorer.width / 2
                iconName: "folder"
                text: logic.folderName !== "" ? logic.folderName : qsTr("common.home")
            }
            Item { Layout.fillWidth: true }
            CloudChip {
                objectName: "cloudProviderChip"
                visible: explorer.providerId !== ""
                small: true
                iconName: explorer.provider.iconName || ""
                text: explorer.provider.name || ""
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "cloudLoading"
                anchors.centerIn: parent
                visible: CloudStore.isLoadingFiles
                spacing: Theme.spaceL
                Spinner {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 48
                    implicitHeight: 48
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    color: Theme.textCaption
                    text: qsTr("cloud.files.loading")
                }
            }

            ListView {
                id: list
                objectName: "cloudFileList"
                anchors.fill: parent
                visible: !CloudStore.isLoadingFiles && count > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: CloudStore.files
                ScrollBar.vertical: ScrollBar {}

                delegate: CloudFileRow {
                    required property int index
                    required property string fileId
                    width: ListView.view.width
                    compactMode: explorer.compactMode
                    selected: !!explorer.selected.id && explorer.selected.id === fileId
                    language: I18nStore.currentLanguage
                    onClicked: logic.openEntry(index)
                    onOpenRequested: explorer.fileOpened(logic.entry(index))
                    onDownloadRequested: logic.download(index)
                    onDeleteRequested: logic.askDelete(index)
                }
            }

            ColumnLayout {
                objectName: "cloudEmpty"
                anchors.centerIn: parent
                visible: !CloudStore.isLoadingFiles && list.count === 0
                spacing: Theme.spaceS
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    font.family: Icons.fontFamily
                    font.pixelSize: 64
                    color: Theme.tint(Theme.text, 0.3)
                    text: Icons.glyph("folder-open-outline")
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    color: Theme.textCaption
                    text: qsTr("cloud.files.empty")
                }
            }
        }

        CloudErrorAlert {
            objectName: "cloudExplorerError"
            visible: explorer.showsError && CloudStore.error !== ""
            Layout.fillWidth: true
            Layout.topMargin: Theme.spaceS
        }
    }

    CloudProgressOverlay {
        objectName: "cloudExplorerProgress"
        anchors.fill: parent
    }

    Dialog {
        id: deleteDialog
        objectName: "cloudDeleteDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(400, (parent ? parent.width : 400) - 32)
        modal: true
        Overlay.modal: Rectangle { color: Theme.scrim }
        z: 30000
        closePolicy: CloudStore.isDeleting ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: logic.cancelDelete()
        background: Rectangle { color: Theme.dialogRaised; radius: Theme.radiusMedium; border.width: 1; border.color: Theme.outline }
        header: Label {
            padding: Theme.spaceXl
            bottomPadding: 0
            color: Theme.text
            font.pixelSize: Theme.fontTitleLarge
            font.weight: Font.Medium
            text: explorer.movesToTrash ? qsTr("cloud.files.trashFile") : qsTr("cloud.files.deleteFile")
        }
        contentItem: Label {
            objectName: "cloudDeleteText"
            wrapMode: Text.Wrap
            color: Theme.text
            text: I18nStore.fill(explorer.movesToTrash ? qsTr("cloud.files.trashConfirm") : qsTr("cloud.files.deleteConfirm"),
                                 {name: explorer.doomed.name || ""})
        }
        footer: RowLayout {
            spacing: Theme.spaceS
            Item { Layout.fillWidth: true }
            PlainButton {
                objectName: "cloudDeleteCancel"
                Layout.bottomMargin: Theme.spaceS
                flat: true
                enabled: !CloudStore.isDeleting
                text: qsTr("common.cancel")
                onClicked: logic.cancelDelete()
            }
            PlainButton {
                objectName: "cloudDeleteConfirm"
                Layout.rightMargin: Theme.spaceL
                Layout.bottomMargin: Theme.spaceS
                flat: true
                enabled: !CloudStore.isDeleting
                Material.foreground: Theme.error
                text: CloudStore.isDeleting ? "" : explorer.movesToTrash ? qsTr("cloud.files.moveToTrash") : qsTr("common.delete")
                onClicked: logic.confirmDelete()
                Spinner {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    visible: CloudStore.isDeleting
                    color: Theme.error
                }
            }
        }
    }

    FileDialog {
        id: downloadDialog
        title: qsTr("cloud.files.download")
        currentFolder: StandardPaths.writableLocation(StandardPaths.DownloadLocation)
        fileMode: FileDialog.SaveFile
        // Followed, not found once: the explorer may be given its window after it is made.
        parentWindow: explorer.Window.window
        onAccepted: logic.saveDownload(selectedFile)
    }
}
