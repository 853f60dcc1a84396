import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora
import Vellumora.Core

// The script as plain text in a monospace area. It keeps its own copy and takes a new
// content only when that differs, so typing never fights the binding.
ScrollView {
    id: editor
    objectName: "textEditor"

    property string content
    // Phones get 16 px so that the text stays readable without zooming.
    property bool phoneSized: false
    signal contentEdited(string text)

    function focusText() {
        Qt.callLater(() => area.forceActiveFocus()) // qmllint disable type
    }

    // The first text is where editing starts; every later one (New, Open, a draft taken back)
    // is an edit that Ctrl+Z takes back.
    property bool filled: false
    function takeContent() {
        if (area.text === content)
            return
        if (filled) {
            replacer.replaceAll(content)
            return
        }
        area.text = content
        lineHeight.apply()
    }
    onContentChanged: takeContent()
    Component.onCompleted: {
        takeContent()
        filled = true
    }

    // Monaco first, then the other monospace faces of the platform.
    readonly property string monospaceFamily: {
        const installed = Qt.fontFamilies()
        for (const face of ["Monaco", "Menlo", "Ubuntu Mono"])
            if (installed.indexOf(face) >= 0) return face
        return "monospace"
    }

    clip: true

    TextArea {
        id: area
        objectName: "editorTextArea"
        Material.theme: Material.Light
        Material.accent: Theme.primary
        color: Theme.editorText
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        padding: Theme.spaceL
        font.family: editor.monospaceFamily
        font.pixelSize: editor.phoneSized ? Theme.fontBodyLarge : Theme.fontBody
        placeholderText: qsTr("editor.placeholder")
        Accessible.name: qsTr("editor.title")
        // Tab stays in the text: say how to leave it, to whoever arrives by keyboard.
        Accessible.description: qsTr("editor.tabHint")
        ToolTip.text: qsTr("editor.tabHint")
        ToolTip.visible: activeFocus && (focusReason === Qt.TabFocusReason || focusReason === Qt.BacktabFocusReason)
        ToolTip.timeout: 6000
        placeholderTextColor: Theme.editorPlaceholder
        background: Rectangle { color: Theme.editorPaper }
        onTextChanged: if (text !== editor.content) editor.contentEdited(text)

        UndoableText {
            id: replacer
            document: area.textDocument
        }

        TextLineHeight {
            id: lineHeight
            document: area.textDocument
            lineHeightPx: area.font.pixelSize * 1.5
        }

        // Tab puts two spaces in place of the selection instead of moving the focus.
        Keys.onPressed: (event) => {
            if (event.key !== Qt.Key_Tab || event.modifiers !== Qt.NoModifier)
                return
            const start = selectionStart
            remove(selectionStart, selectionEnd)
            insert(start, "  ")
            cursorPosition = start + 2
            event.accepted = true
        }
    }
}
