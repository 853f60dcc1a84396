import QtQuick
import QtQuick.Dialogs
import Vellumora.Core

// The platform's save dialog for a script, named after the current file; the text is
// written atomically where the user points.
FileDialog {
    id: dialog

    property string text
    signal saved(string name)
    signal failed(string error)

    fileMode: FileDialog.SaveFile
    defaultSuffix: "md"
    nameFilters: ["Markdown (*.md *.markdown)", "Text (*.txt)"]
    selectedFile: currentFolder + "/" + FileStore.suggestedName()

    onAccepted: {
        const error = FileStore.saveScript(selectedFile, text)
        if (error === "")
            saved(FileStore.currentFileName)
        else
            failed(error)
    }
}
