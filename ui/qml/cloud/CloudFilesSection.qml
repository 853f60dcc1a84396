pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// The active provider's files in full, under its card: listed only while shown, and afresh
// whenever another provider becomes the connected, active one.
ColumnLayout {
    id: section
    objectName: "cloudFilesSection"

    property bool shown: false
    readonly property string listedProvider: shown && CloudStore.isConnected ? CloudStore.activeProviderId : ""

    signal scriptOpened()

    spacing: 0
    visible: listedProvider !== ""

    Repeater {
        model: section.listedProvider !== "" ? [section.listedProvider] : []
        delegate: CloudFileExplorer {
            id: explorer
            objectName: "cloudFilesExplorer"
            Layout.fillWidth: true
            Layout.preferredHeight: 360
            // The selector's own alert, below, shows the store's failure.
            showsError: false
            onFileOpened: (file) => explorer.explorerState.openScript(file)
            Connections {
                target: explorer.explorerState
                function onScriptOpened() { section.scriptOpened() }
            }
        }
    }
}
