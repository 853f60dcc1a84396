import QtCore
import QtQuick
import QtQuick.Dialogs

// The platform's save dialog for a script, prefilled with a suggested name.
FileDialog {
    property string suggestedName: "script.md"

    currentFolder: StandardPaths.writableLocation(StandardPaths.DocumentsLocation)
    fileMode: FileDialog.SaveFile
    defaultSuffix: "md"
    nameFilters: ["Markdown (*.md *.markdown)", "Text (*.txt)"]
    selectedFile: currentFolder + "/" + suggestedName
}
