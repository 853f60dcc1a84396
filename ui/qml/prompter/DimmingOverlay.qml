import QtQuick
import Vellumora

// Darkens the text above and below the band; lets every pointer event through.
Item {
    id: overlay
    objectName: "dimmingOverlay"

    property real bandTop
    property real bandBottom
    property real intensity
    property color backgroundColor

    readonly property real fraction: height > 0 ? 1 / height : 0
    readonly property real lowerEdge: height - bandBottom

    function clampStop(y) { return Math.max(0, Math.min(1, y * fraction)) }

    Rectangle {
        anchors.fill: parent
        visible: overlay.intensity > 0 && overlay.height > 0
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.tint(Theme.dimming, overlay.intensity * 0.8) }
            GradientStop { position: overlay.clampStop(overlay.bandTop); color: Theme.tint(Theme.dimming, overlay.intensity * 0.6) }
            GradientStop { position: overlay.clampStop(overlay.bandTop + 10); color: "transparent" }
            GradientStop { position: overlay.clampStop(overlay.lowerEdge - 10); color: "transparent" }
            GradientStop { position: overlay.clampStop(overlay.lowerEdge); color: Theme.tint(Theme.dimming, overlay.intensity * 0.6) }
            GradientStop { position: 1; color: Theme.tint(Theme.dimming, overlay.intensity * 0.8) }
        }
    }

    Rectangle {
        objectName: "dimmingTop"
        width: parent.width
        height: overlay.bandTop
        color: overlay.backgroundColor
        opacity: overlay.intensity
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0.4, 0, 0.2, 1, 1, 1] } }
    }

    Rectangle {
        objectName: "dimmingBottom"
        width: parent.width
        y: parent.height - height
        height: overlay.bandBottom
        color: overlay.backgroundColor
        opacity: overlay.intensity
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0.4, 0, 0.2, 1, 1, 1] } }
    }
}
