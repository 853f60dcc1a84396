import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora

// Asked before the working copy is left while it has changes: Save, Discard or Cancel.
EditorQuestion {
    id: dialog
    objectName: "unsavedChangesDialog"

    signal saveChosen()
    signal discardChosen()

    title: qsTr("editor.unsavedChanges")
    message: qsTr("editor.saveChangesQuestion")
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
        id: saveButton
        objectName: "unsavedSave"
        flat: true
        highlighted: true
        text: qsTr("common.save")
        onClicked: dialog.saveChosen()
    }
}
