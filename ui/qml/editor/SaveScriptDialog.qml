import QtQuick
import QtQuick.Dialogs

// The platform's save dialog for a script, prefilled with a suggested name; the page says
// in which folder it starts.
FileDialog {
    property string suggestedName: "script.md"

    fileMode: FileDialog.SaveFile
    defaultSuffix: "md"
    nameFilters: ["Markdown (*.md *.markdown)", "Text (*.txt)"]
    selectedFile: currentFolder + "/" + suggestedName
}
