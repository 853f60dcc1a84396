import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora

// Asked before the working copy is left while it has changes: Save, Discard or Cancel. When
// the last upload of the changes failed, the answers are Save again, Keep as local draft
// (offered back when the editor next opens) and Discard.
EditorQuestion {
    id: dialog
    objectName: "unsavedChangesDialog"

    property bool unsent: false
    signal saveChosen()
    signal discardChosen()
    signal keepDraftChosen()

    title: unsent ? qsTr("editor.unsentTitle") : qsTr("editor.unsavedChanges")
    message: unsent ? qsTr("editor.unsentQuestion") : qsTr("editor.saveChangesQuestion")
    closePolicy: Popup.CloseOnEscape
    // Shown as focused, so that a keyboard user sees which answer Space gives.
    onOpened: saveButton.forceActiveFocus(Qt.TabFocusReason)

    PlainButton {
        objectName: "unsavedCancel"
        flat: true
        text: qsTr("common.cancel")
        DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
    }
    PlainButton {
        objectName: "unsavedDiscard"
        flat: true
        text: qsTr("editor.discard")
        Material.foreground: Theme.error
        onClicked: dialog.discardChosen()
    }
    PlainButton {
        objectName: "unsavedKeepDraft"
        visible: dialog.unsent
        flat: true
        text: qsTr("editor.keepDraft")
        onClicked: dialog.keepDraftChosen()
    }
    PlainButton {
        id: saveButton
        objectName: "unsavedSave"
        flat: true
        highlighted: true
        text: dialog.unsent ? qsTr("editor.saveAgain") : qsTr("common.save")
        onClicked: dialog.saveChosen()
    }
}
