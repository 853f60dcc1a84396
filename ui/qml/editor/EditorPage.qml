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
    readonly property alias unsavedChangesDialog: unsavedChangesDialog
    readonly property alias saveQuestionDialog: saveQuestionDialog
    readonly property alias draftRestoreDialog: draftRestoreDialog
    readonly property alias saveDialog: saveDialog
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
        onOpenRequested: openSheet.open()
        onSaveAsRequested: {
            prepareSave()
            saveDialog.open()
        }
        onCloudSaveAsRequested: saveSheet.open()
        onSaveQuestionChanged: {
            if (saveQuestion === EditorPageState.NoQuestion)
                saveQuestionDialog.close()
            else
                saveQuestionDialog.open()
        }
        onAskingForChanged: {
            if (askingFor === EditorPageState.None)
                unsavedChangesDialog.close()
            else
                unsavedChangesDialog.open()
        }
        onDraftOfferedChanged: {
            if (draftOffered)
                draftRestoreDialog.open()
            else
                draftRestoreDialog.close()
        }
    }

    // Where the working copy stands: how much there is to read, and whether it is saved.
    // Narrow windows shorten the texts rather than push them off the page.
    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: Theme.spaceL
        anchors.verticalCenter: parent.top
        anchors.verticalCenterOffset: 22
        height: wordCount.implicitHeight

        Label {
            id: wordCount
            objectName: "editorWordCount"
            anchors.right: parent.right
            width: Math.min(implicitWidth, parent.width)
            elide: Text.ElideRight
            color: Theme.editorText
            font.pixelSize: Theme.fontSecondary
            text: I18nStore.fill(qsTr("editor.wordCount"),
                                 {count: pageState.wordCount, time: ReadingPace.readingTimeFor(pageState.wordCount),
                                  pace: ReadingPace.timedPace})
        }
        Label {
            objectName: "editorUnsavedMark"
            anchors.right: wordCount.left
            anchors.rightMargin: Theme.spaceM
            width: Math.min(implicitWidth, Math.max(0, parent.width - wordCount.width - Theme.spaceM))
            visible: pageState.changed && width > 0
            elide: Text.ElideRight
            text: qsTr("editor.unsavedChanges")
            color: Theme.editorPlaceholder
            font.pixelSize: Theme.fontSecondary
            font.italic: true
        }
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
        onOpenFile: pageState.openFile()
        onSave: page.saveAs()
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

    function saveAs() {
        pageState.prepareSave()
        saveSheet.open()
    }
    // Ctrl+S writes over the file the script came from; without one it asks where, as
    // Ctrl+Shift+S always does. Not while a sheet or a question is open over the page.
    readonly property bool shortcutsFree: !openSheet.visible && !saveSheet.visible && !optionsSheet.visible
                                          && !unsavedChangesDialog.visible && !draftRestoreDialog.visible
                                          && !saveQuestionDialog.visible
                                          && !(settingsDialog && settingsDialog.visible)
    Shortcut {
        sequences: ["Ctrl+S"]
        enabled: page.shortcutsFree
        onActivated: if (!pageState.saveInPlace()) page.saveAs()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+S"]
        enabled: page.shortcutsFree
        onActivated: page.saveAs()
    }

    UnsavedChangesDialog {
        id: unsavedChangesDialog
        unsent: pageState.unsentUpload
        onSaveChosen: pageState.saveChanges()
        onDiscardChosen: pageState.discardChanges()
        onKeepDraftChosen: pageState.keepDraft()
        onRejected: pageState.keepEditing()
    }
    SaveQuestionDialog {
        id: saveQuestionDialog
        question: pageState.saveQuestion
        fileName: pageState.saveQuestionFile
        onReplaceChosen: pageState.replaceExisting()
        onAnotherNameChosen: pageState.saveUnderAnotherName()
        onRejected: pageState.dismissSaveQuestion()
    }
    DraftRestoreDialog {
        id: draftRestoreDialog
        words: pageState.draftWordCount
        onRestoreChosen: pageState.restoreDraft()
        onDiscardChosen: pageState.discardDraft()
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
        currentFolder: pageState.scriptFolder
        nameFilters: ["Markdown or text (*.md *.txt *.MD *.TXT)"]
        onAccepted: pageState.openLocal(selectedFile)
    }
    SaveScriptDialog {
        id: saveDialog
        title: qsTr("fileLoader.save")
        suggestedName: pageState.suggestedFileName
        currentFolder: pageState.scriptFolder
        onAccepted: pageState.saveLocal(selectedFile)
        // Asked for by the question about changes: no file chosen, no leaving.
        onRejected: pageState.keepEditing()
    }
}
