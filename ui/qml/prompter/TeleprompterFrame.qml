import QtQuick
import Vellumora
import Vellumora.Core

// The script in its colours under a fixed highlight band. It knows no store: it shows its
// inputs and reports sizes, the user's own scrolling, taps and band drags.
Item {
    id: frame
    objectName: "teleprompterFrame"

    property string html
    property real offset
    property bool isPlaying
    property string fontFamily: "Roboto, sans-serif"
    property real fontSizePx: 24
    property real lineHeight: 1.4
    property color fgColor: "#ffffff"
    property color bgColor: "#000000"
    property bool mirrorH
    property bool mirrorV
    property string textAlignment: "center"
    property int bandLines: 2
    property real bandPositionPct: 40
    property real dimmingIntensity: 0.3
    // False for a view that only follows: no scrolling by hand, no band grips, no taps.
    property bool interactive: true

    signal contentHeightMeasured(real height)
    signal viewportHeightMeasured(real height)
    // The offsets at which the script's first line meets the reading line, and its height.
    signal textSpanMeasured(real start, real height)
    signal lineHeightMeasured(string lineHeight, real fontSize)
    signal highlightBandPositionChange(real percent)
    signal highlightBandDragEnd()
    signal manualScroll(real position)
    // A new style moved the text under the band by this much.
    signal readingLineMoved(real shift)
    // A new script has reached the screen.
    signal scriptDrawn(string html)
    signal tap()
    signal swipeUp()
    signal swipeDown()
    signal pressHold()

    // A CSS line box: the factor times the font size, in whole pixels.
    readonly property real measuredLineHeight: Math.round(fontSizePx * lineHeight)
    property real padding: width <= 768 ? Theme.spaceL : Theme.spaceXxl
    readonly property real spacerHeight: Math.max(height / 2, 300)
    readonly property real bandHeight: measuredLineHeight * bandLines
    readonly property real bandTop: height * bandPositionPct / 100 - bandHeight / 2
    readonly property real bandTopClamped: Math.max(0, bandTop)
    readonly property real bandBottom: Math.max(0, height - (bandTop + bandHeight))
    readonly property bool coarsePointer: PointerDevices.primaryPointerCoarse
    readonly property alias contentHeight: textElement.height
    readonly property alias container: container
    readonly property alias script: script

    // The next (1) or previous (-1) heading onto the reading line; nothing when there is none.
    function jumpToSection(direction) {
        const shift = script.sectionShift(direction)
        if (!isNaN(shift))
            readingLineMoved(shift)
    }

    function measureDimensions() {
        // Before layout, or while a new script is laid out, there is nothing true to report.
        if (frame.height <= 0 || script.layoutPending)
            return
        contentHeightMeasured(textElement.height)
        viewportHeightMeasured(frame.height)
        textSpanMeasured(script.y - script.readingLine, script.height)
        lineHeightMeasured(String(lineHeight), fontSizePx)
    }

    Rectangle {
        objectName: "frameBackground"
        anchors.fill: parent
        color: frame.bgColor
    }

    Flickable {
        id: container
        objectName: "teleprompterContainer"
        anchors.fill: parent
        contentWidth: width
        contentHeight: textElement.height
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: frame.interactive
        clip: true
        transform: Scale {
            origin.x: container.width / 2
            origin.y: container.height / 2
            xScale: frame.mirrorH ? -1 : 1
            yScale: frame.mirrorV ? -1 : 1
        }

        // Inside the container, so they see pointer events before the Flickable takes them.
        TapHandler {
            enabled: frame.interactive
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad | PointerDevice.Stylus
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: frame.tap()
        }

        // Touch gestures are only observed, so the container's own touch scrolling keeps working.
        PointHandler {
            id: touch
            enabled: frame.interactive
            acceptedDevices: PointerDevice.TouchScreen
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            onPointChanged: if (active) gesture.move(point.scenePosition.y)
            onActiveChanged: {
                if (active)
                    gesture.press(point.scenePosition.y)
                else
                    gesture.release()
            }
        }

        Item {
            id: textElement
            objectName: "teleprompterContent"
            width: container.width
            height: Math.max(frame.height * 2, script.y + script.height + frame.spacerHeight + frame.padding)

            ScriptView {
                id: script
                objectName: "scriptView"
                x: frame.padding
                y: frame.padding + frame.spacerHeight
                width: Math.max(0, parent.width - 2 * frame.padding)
                html: frame.html
                fontFamily: frame.fontFamily
                fontSizePx: frame.fontSizePx
                lineHeight: frame.lineHeight
                textAlignment: frame.textAlignment
                textColor: frame.fgColor
                viewportTop: container.contentY - y
                viewportHeight: container.height
                // The band's centre, as the mirrored text sees it.
                readingLine: frame.height * (frame.mirrorV ? 100 - frame.bandPositionPct : frame.bandPositionPct) / 100
                onLaidOut: {
                    frame.measureDimensions()
                    if (anchorShift !== 0)
                        frame.readingLineMoved(anchorShift)
                    sync.apply()
                }
                onScriptDrawn: (html) => frame.scriptDrawn(html)
                onReadingLineChanged: measures.soon()
            }
        }
    }

    ScrollSync {
        id: sync
        target: container
        offset: frame.offset
        moving: frame.isPlaying
        onManualScroll: (position) => frame.manualScroll(position)
    }

    TouchGesture {
        id: gesture
        onTap: frame.tap()
        onSwipeUp: frame.swipeUp()
        onSwipeDown: frame.swipeDown()
        onPressHold: frame.pressHold()
    }

    MeasureThrottle {
        id: measures
        onMeasure: frame.measureDimensions()
    }
    onHeightChanged: measures.sizeChanged()
    onWidthChanged: measures.sizeChanged()
    Connections {
        target: textElement
        function onHeightChanged() { measures.sizeChanged() }
    }
    onHtmlChanged: measures.scriptChanged()
    onFontSizePxChanged: measures.soon()
    onLineHeightChanged: measures.soon()
    Component.onCompleted: {
        measureDimensions()
        measures.soon()
    }

    DimmingOverlay {
        anchors.fill: parent
        z: 1
        bandTop: frame.bandTopClamped
        bandBottom: frame.bandBottom
        intensity: frame.dimmingIntensity
        backgroundColor: frame.bgColor
    }

    Rectangle {
        id: band
        objectName: "highlightBand"
        z: 2
        x: 0
        width: parent.width
        y: frame.bandTopClamped
        height: frame.bandHeight
        color: Theme.band
        Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0.4, 0, 0.2, 1, 1, 1] } }
        Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0.4, 0, 0.2, 1, 1, 1] } }
        Rectangle { anchors.top: parent.top; width: parent.width; height: 2; color: Theme.bandEdge }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 2; color: Theme.bandEdge }
    }

    BandPointer {
        objectName: "pointerLeft"
        z: 15
        pointsRight: true
        x: 5
        centerY: frame.height * frame.bandPositionPct / 100
        coarse: frame.coarsePointer
    }
    BandPointer {
        objectName: "pointerRight"
        z: 15
        pointsRight: false
        x: frame.width - 5 - width
        centerY: frame.height * frame.bandPositionPct / 100
        coarse: frame.coarsePointer
    }

    // The grips show only while paused. Declared, not repeated, so that they bind to the frame
    // directly instead of reaching it from inside a delegate.
    HighlightBandHandle {
        objectName: "bandHandle-left"
        z: 20
        visible: frame.interactive && !frame.isPlaying
        coarse: frame.coarsePointer
        centerY: frame.height * frame.bandPositionPct / 100
        x: 60
        frameHeight: frame.height
        positionPct: frame.bandPositionPct
        onPositionChange: (percent) => frame.highlightBandPositionChange(percent)
        onDragEnd: frame.highlightBandDragEnd()
    }
    HighlightBandHandle {
        objectName: "bandHandle-right"
        z: 20
        visible: frame.interactive && !frame.isPlaying
        coarse: frame.coarsePointer
        centerY: frame.height * frame.bandPositionPct / 100
        x: frame.width - 60 - width
        frameHeight: frame.height
        positionPct: frame.bandPositionPct
        onPositionChange: (percent) => frame.highlightBandPositionChange(percent)
        onDragEnd: frame.highlightBandDragEnd()
    }

}
