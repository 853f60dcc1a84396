import QtQuick
import QtQuick.Controls
import Vellumora

// A modal question over the editor: a title, a message and the answers as buttons.
Dialog {
    id: question

    property string message
    default property alias answers: box.contentData

    parent: Overlay.overlay
    anchors.centerIn: parent
    // As wide as the answers need, so that four of them stay inside the frame.
    width: Math.min(Math.max(460, box.implicitWidth + leftPadding + rightPadding), (parent ? parent.width : 460) - 32)
    modal: true
    // Takes the keyboard from the text area, so that Tab moves between the answers.
    focus: true
    Overlay.modal: Rectangle { color: Theme.scrim }
    z: 20000
    // Drawn by hand: the Material dialog background relies on an elevation effect that the
    // software renderer leaves out.
    background: Rectangle { color: Theme.dialogRaised; radius: Theme.radiusMedium; border.width: 1; border.color: Theme.outline }
    // Material's header paints its own, darker fill over the hand-drawn background.
    header: Label {
        text: question.title
        elide: Label.ElideRight
        font.pixelSize: Theme.fontTitle
        font.weight: Font.Medium
        leftPadding: Theme.spaceXl
        rightPadding: Theme.spaceXl
        topPadding: Theme.spaceXl
    }
    contentItem: Label {
        wrapMode: Text.Wrap
        text: question.message
    }
    footer: DialogButtonBox {
        id: box
        background: null
    }
}
