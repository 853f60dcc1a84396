import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora
import Vellumora.Core

// Offered when the editor starts and finds text that an earlier run never saved.
EditorQuestion {
    id: dialog
    objectName: "draftRestoreDialog"

    property int words: 0
    signal restoreChosen()
    signal discardChosen()

    title: qsTr("editor.draftFound")
    message: I18nStore.fill(qsTr("editor.draftFoundMessage"), {count: words})
    closePolicy: Popup.NoAutoClose
    // Shown as focused, so that a keyboard user sees which answer Space gives.
    onOpened: restoreButton.forceActiveFocus(Qt.TabFocusReason)

    PlainButton {
        objectName: "draftDiscard"
        flat: true
        text: qsTr("editor.discard")
        Material.foreground: Theme.error
        onClicked: dialog.discardChosen()
    }
    PlainButton {
        id: restoreButton
        objectName: "draftRestore"
        flat: true
        highlighted: true
        text: qsTr("editor.restoreDraft")
        onClicked: dialog.restoreChosen()
    }
}
