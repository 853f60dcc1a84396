import QtQuick
import Vellumora

// A triangle pointing into the band from the side of the frame.
Canvas {
    id: pointer

    property bool pointsRight: true
    property bool coarse: false
    property real centerY: 0

    width: coarse ? 32 : 24
    height: coarse ? 44 : 32
    y: centerY - height / 2
    onPointsRightChanged: requestPaint()
    onWidthChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.fillStyle = Theme.bandPointer
        ctx.beginPath()
        if (pointsRight) {
            ctx.moveTo(0, 0)
            ctx.lineTo(width, height / 2)
            ctx.lineTo(0, height)
        } else {
            ctx.moveTo(width, 0)
            ctx.lineTo(0, height / 2)
            ctx.lineTo(width, height)
        }
        ctx.closePath()
        ctx.fill()
    }
}
