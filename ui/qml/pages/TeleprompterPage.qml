import QtQuick
import Vellumora
import Vellumora.Core

// The main screen: the frame showing the script, wired to the stores.
Item {
    id: page
    objectName: "teleprompterPage"

    readonly property alias pageState: pageState
    readonly property alias frame: frame
    readonly property alias toolbar: toolbar
    readonly property alias fileLoader: fileLoader
    readonly property alias settingsDialog: settingsDialog
    readonly property bool compactLayout: width < 960

    TeleprompterPageState {
        id: pageState
        Component.onCompleted: start()
    }

    TeleprompterFrame {
        id: frame
        anchors.fill: parent

        html: TeleprompterStore.contentHtml
        offset: TeleprompterStore.scrollOffset
        isPlaying: TeleprompterStore.isPlaying
        fontFamily: PrefsStore.fontFamily
        fontSizePx: PrefsStore.fontSizePx
        lineHeight: PrefsStore.lineHeight
        fgColor: PrefsStore.fgColor
        bgColor: PrefsStore.bgColor
        mirrorH: PrefsStore.mirrorH
        mirrorV: PrefsStore.mirrorV
        textAlignment: PrefsStore.textAlignment
        bandLines: PrefsStore.highlightBandLines
        bandPositionPct: PrefsStore.highlightBandPosPct
        dimmingIntensity: PrefsStore.dimmingIntensity

        onContentHeightMeasured: (height) => TeleprompterStore.setContentHeight(height)
        onViewportHeightMeasured: (height) => TeleprompterStore.setViewportHeight(height)
        onLineHeightMeasured: (lineHeight, fontSize) => TeleprompterStore.measureLineHeight(lineHeight, fontSize)
        onHighlightBandPositionChange: (percent) => pageState.setBandPosition(percent)
        onManualScroll: (position) => TeleprompterStore.syncScrollFromDOM(position)
        onReadingLineMoved: (shift) => TeleprompterStore.updateScrollOffset(TeleprompterStore.scrollOffset + shift)
        onTap: pageState.screenTap()
    }

    FileLoader {
        id: fileLoader
        onClosed: pageState.fileLoaderOpen = false
        onFileImported: (content, name, handle) => pageState.importFile(content, name, handle)
    }

    SettingsDialog {
        id: settingsDialog
        initialTab: pageState.settingsInitialTab
        onClosed: pageState.settingsOpen = false
    }

    Connections {
        target: pageState
        function onDialogsChanged() {
            if (pageState.settingsOpen && !settingsDialog.opened)
                settingsDialog.open()
            else if (!pageState.settingsOpen && settingsDialog.opened)
                settingsDialog.close()
            if (pageState.fileLoaderOpen && !fileLoader.opened)
                fileLoader.open()
            else if (!pageState.fileLoaderOpen && fileLoader.opened)
                fileLoader.close()
        }
    }

    FloatingToolbar {
        id: toolbar
        isVisible: pageState.toolbarVisible
        isMinimal: page.compactLayout
        isPlaying: TeleprompterStore.isPlaying
        speed: PrefsStore.speedPxPerSec
        speedMin: PrefsStore.speedMin
        speedMax: PrefsStore.speedMax
        onPlay: TeleprompterStore.play()
        onPause: TeleprompterStore.pause()
        onSpeedChange: (delta) => delta > 0 ? PrefsStore.increaseSpeed() : PrefsStore.decreaseSpeed()
        mirrorH: PrefsStore.mirrorH
        mirrorV: PrefsStore.mirrorV
        onStepLines: (lines) => TeleprompterStore.stepLines(lines)
        onGoHome: TeleprompterStore.toHome()
        onGoEnd: TeleprompterStore.toEnd()
        onMirrorToggle: (axis) => axis === "h" ? PrefsStore.toggleMirrorH() : PrefsStore.toggleMirrorV()
        canOpenEditor: true
        onOpenEditor: Router.navigate("/edit")
    }
}
