import QtQuick
import QtQuick.Controls
import Vellumora
import Vellumora.Core

// What a cloud save found in its way: a file of the chosen name (replace it?), or the opened
// file changed elsewhere since it was read (save under another name?).
EditorQuestion {
    id: dialog
    objectName: "saveQuestionDialog"

    property int question: EditorPageState.NoQuestion
    property string fileName
    readonly property bool replacing: question === EditorPageState.ReplaceExisting
    signal replaceChosen()
    signal anotherNameChosen()

    title: replacing ? qsTr("editor.replaceTitle") : qsTr("editor.changedTitle")
    message: I18nStore.fill(replacing ? qsTr("editor.replaceQuestion") : qsTr("editor.changedQuestion"), {name: fileName})
    closePolicy: Popup.CloseOnEscape
    // Cancel is the answer Space gives: replacing or leaving the file is the user's choice.
    onOpened: cancelButton.forceActiveFocus(Qt.TabFocusReason)

    PlainButton {
        id: cancelButton
        objectName: "saveQuestionCancel"
        flat: true
        text: qsTr("common.cancel")
        DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
    }
    PlainButton {
        objectName: "saveQuestionAnswer"
        flat: true
        highlighted: true
        text: dialog.replacing ? qsTr("editor.replace") : qsTr("editor.saveUnderAnotherName")
        onClicked: dialog.replacing ? dialog.replaceChosen() : dialog.anotherNameChosen()
    }
}
