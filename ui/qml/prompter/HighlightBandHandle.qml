import QtQuick
import Vellumora
import Vellumora.Core

// A round grip that drags the band while paused; the drag follows the pointer anywhere.
Rectangle {
    id: handle

    property bool coarse: false
    property real centerY: 0
    property real frameHeight: 0
    property real positionPct: 40

    signal positionChange(real percent)
    signal dragEnd()

    // Drag start: pointer y, frame height and band offset then.
    property real startPointerY: 0
    property real startOffset: 0

    width: coarse ? 44 : 32
    height: width
    radius: width / 2
    y: centerY - height / 2
    color: area.pressed ? Theme.grip : Theme.tint(Theme.grip, area.containsMouse ? 0.9 : 0.7)
    border.width: 2
    border.color: area.pressed ? Theme.gripEdge : Theme.tint(Theme.gripEdge, area.containsMouse ? 0.8 : 0.5)
    Behavior on color { ColorAnimation { duration: 200 } }
    Behavior on border.color { ColorAnimation { duration: 200 } }

    Text {
        anchors.centerIn: parent
        font.family: Icons.fontFamily
        font.pixelSize: handle.width * 0.6
        color: Theme.text
        text: Icons.glyph("drag-horizontal")
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        onPressed: (mouse) => {
            const scene = mapToItem(null, mouse.x, mouse.y)
            handle.startPointerY = scene.y
            handle.startOffset = handle.frameHeight * handle.positionPct / 100
            mouse.accepted = true
        }
        onPositionChanged: (mouse) => {
            if (!pressed || handle.frameHeight <= 0)
                return
            const scene = mapToItem(null, mouse.x, mouse.y)
            const percent = (handle.startOffset + (scene.y - handle.startPointerY)) / handle.frameHeight * 100
            handle.positionChange(Math.max(0, Math.min(100, percent)))
        }
        onReleased: handle.dragEnd()
        onCanceled: handle.dragEnd()
    }
}
