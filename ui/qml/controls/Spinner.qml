import QtQuick
import Vellumora

// An indeterminate spinner: a turning arc. Material's busy indicator draws nothing under the
// software renderer.
Item {
    id: spinner

    property color color: Theme.primary
    property bool running: visible
    readonly property real lineWidth: Math.max(2, Math.round(width / 12))

    implicitWidth: 48
    implicitHeight: 48

    onColorChanged: arc.requestPaint()

    Canvas {
        id: arc
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const context = getContext("2d")
            context.reset()
            context.strokeStyle = spinner.color
            context.lineWidth = spinner.lineWidth
            context.lineCap = "round"
            context.beginPath()
            context.arc(width / 2, height / 2, (Math.min(width, height) - spinner.lineWidth) / 2, 0, Math.PI * 1.5)
            context.stroke()
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
