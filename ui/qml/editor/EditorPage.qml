import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Vellumora
import Vellumora.Core

// The script editor: a working copy in a large light text area, its toolbar and sheets.
// Global hotkeys are off here: the keys belong to the text.
Rectangle {
    id: page
    objectName: "editorPage"

    readonly property alias pageState: pageState
    readonly property alias textEditor: editor
    readonly property alias toolbar: toolbar
    readonly property alias openSheet: openSheet
    readonly property alias saveSheet: saveSheet
    readonly property alias optionsSheet: optionsSheet
    readonly property SettingsDialog settingsDialog: settingsLoader.item as SettingsDialog

    color: Theme.editorPaper

    EditorPageState {
        id: pageState
        Component.onCompleted: {
            start()
            // Narrow windows are phones and tablets: the caret goes straight into the text.
            Qt.callLater(() => { if (page.width < 768) editor.focusText() }) // qmllint disable type
        }
        onFocusRequested: editor.focusText()
    }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 44
        anchors.bottomMargin: 100
        color: Theme.editorBackdrop

        TextEditor {
            id: editor
            anchors.fill: parent
            phoneSized: Math.min(page.width, page.height) < 600
            content: pageState.workingCopy
            onContentEdited: (text) => pageState.workingCopy = text
        }
    }

    EditorToolbar {
        id: toolbar
        saving: pageState.saving
        onNewFile: pageState.newFile()
        onOpenFile: openSheet.open()
        onSave: {
            pageState.prepareSave()
            saveSheet.open()
        }
        onOpenSettings: optionsSheet.open()
        onMarkdownHelp: pageState.openMarkdownHelp()
        onClose: pageState.close()
    }

    EditorActionsMenu {
        id: openSheet
        objectName: "editorOpenSheet"
        onLocalFile: openDialog.open()
        onFileSelected: (file) => pageState.openCloud(file)
        onOpenSettings: page.openCloudSettings()
    }
    EditorActionsMenu {
        id: saveSheet
        objectName: "editorSaveSheet"
        saving: true
        suggestedFileName: pageState.suggestedFileName
        onLocalFile: saveDialog.open()
        onSaveCloud: (fileName) => pageState.saveCloud(fileName)
        onOpenSettings: page.openCloudSettings()
    }
    // The actions menu on its settings view; its "Open editor" only closes it.
    ActionsMenu {
        id: optionsSheet
        objectName: "editorOptionsSheet"
        initialSettingsView: true
        canOpenEditor: true
        mirrorH: PrefsStore.mirrorH
        mirrorV: PrefsStore.mirrorV
    }

    // Connections are managed over the editor, on the Cloud tab. The dialog exists only while
    // it shows: Qt 6.4 lays out a hidden dialog's provider grid from items already deleted
    // once the provider list has changed a few times, and crashes when it is opened.
    function openCloudSettings() {
        if (settingsLoader.active)
            page.settingsDialog.open()
        else
            settingsLoader.active = true
    }
    Loader {
        id: settingsLoader
        anchors.fill: parent
        active: false
        sourceComponent: SettingsDialog {
            initialTab: "cloud"
            onClosed: Qt.callLater(() => { settingsLoader.active = false }) // qmllint disable type
        }
        onLoaded: page.settingsDialog.open()
    }

    // While a cloud file comes or goes, the page waits.
    Popup {
        objectName: "editorCloudProgress"
        parent: Overlay.overlay
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        z: 9999
        modal: true
        closePolicy: Popup.NoAutoClose
        // Gone the moment the work ends, so that the page takes the next click.
        enter: null
        exit: null
        padding: 0
        visible: CloudStore.isDownloading || CloudStore.isUploading
        Overlay.modal: Item {}
        background: null
        contentItem: CloudProgressOverlay {}
    }

    FileDialog {
        id: openDialog
        title: qsTr("fileLoader.openFile")
        currentFolder: StandardPaths.writableLocation(StandardPaths.DocumentsLocation)
        nameFilters: ["Markdown or text (*.md *.txt *.MD *.TXT)"]
        onAccepted: pageState.openLocal(selectedFile)
    }
    SaveScriptDialog {
        id: saveDialog
        title: qsTr("fileLoader.save")
        suggestedName: pageState.suggestedFileName
        onAccepted: pageState.saveLocal(selectedFile)
    }
}
