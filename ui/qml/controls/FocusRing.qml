import QtQuick
import QtQuick.Templates as T
import Vellumora

// The keyboard focus mark of a control: a ring just outside its shape (or just inside, where
// neighbours sit flush), in a colour that stands out 3:1 from every surface of the theme.
// Shown for focus that came from the keyboard only; a click leaves no ring behind.
Rectangle {
    objectName: "focusRing"

    required property T.Control control
    // The radius of the shape the ring follows, and how far outside it the ring runs.
    property real shapeRadius: 0
    property real gap: 2
    readonly property real ringWidth: 2

    anchors.fill: parent
    anchors.margins: -(gap + ringWidth)
    radius: shapeRadius > 0 ? shapeRadius + gap + ringWidth : 0
    color: "transparent"
    border.width: ringWidth
    border.color: Theme.focusRing
    visible: control.visualFocus
}
