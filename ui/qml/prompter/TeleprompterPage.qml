import QtQuick
import QtQuick.Controls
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
    readonly property alias talentDisplay: talentDisplay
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
        onTextSpanMeasured: (start, height) => TeleprompterStore.setTextSpan(start, height)
        onLineHeightMeasured: (lineHeight, fontSize) => TeleprompterStore.measureLineHeight(lineHeight, fontSize)
        onHighlightBandPositionChange: (percent) => pageState.setBandPosition(percent)
        onHighlightBandDragEnd: pageState.bandDragEnded()
        onManualScroll: (position) => TeleprompterStore.syncScrollFromDOM(position)
        onReadingLineMoved: (shift) => TeleprompterStore.updateScrollOffset(TeleprompterStore.scrollOffset + shift)
        onScriptDrawn: (html) => TeleprompterStore.confirmShown(html)
        onTap: pageState.screenTap()
    }

    // Follow mode finds the words it hears in this page's script.
    Binding {
        target: VoiceFollow
        property: "view"
        value: frame.script
    }
    Connections {
        target: VoiceFollow
        function onErrorChanged() {
            if (VoiceFollow.error !== "")
                Notification.showError(qsTr(VoiceFollow.error))
        }
    }

    // A script dropped anywhere on the page is imported as from the import dialog.
    FileLoaderState {
        id: pageDropLoader
        onFileImported: (content, name, handle) => pageState.importFile(content, name, handle)
        onStateChanged: {
            if (error !== "") {
                Notification.showError(error)
                error = ""
            }
        }
    }
    DropArea {
        id: pageDrop
        objectName: "pageDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: (drag) => drag.accept(Qt.CopyAction)
        onDropped: (drop) => {
            if (drop.hasUrls) {
                drop.accept(Qt.CopyAction)
                pageDropLoader.processFiles(drop.urls)
            }
        }
    }
    Rectangle {
        objectName: "pageDropHint"
        anchors.fill: parent
        anchors.margins: Theme.spaceL
        visible: pageDrop.containsDrag
        radius: Theme.radiusLarge
        color: Theme.scrim
        border.width: 2
        border.color: Theme.primary
        Label {
            anchors.centerIn: parent
            width: parent.width - 64
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("fileLoader.dropZone")
            font.pixelSize: Theme.fontHeadlineLarge
        }
    }

    // The 3-2-1 before playback: large over the script; a tap, Space or a pause ends it.
    Rectangle {
        objectName: "countdownOverlay"
        anchors.fill: parent
        visible: TeleprompterStore.countdown > 0
        color: Theme.scrim
        Label {
            objectName: "countdownNumber"
            anchors.centerIn: parent
            font.pixelSize: Math.min(parent.width, parent.height) * 0.4
            font.weight: Font.Bold
            color: Theme.primary
            text: TeleprompterStore.countdown
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 140
            font.pixelSize: Theme.fontBodyLarge
            color: Theme.textCaption
            text: qsTr("teleprompter.countdownCancel")
        }
        TapHandler { onTapped: TeleprompterStore.cancelCountdown() }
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
        function onSectionJumpRequested(direction) { frame.jumpToSection(direction) }
        // A dialog opened by other means than the page state, or else the sheet; with
        // nothing open, full screen ends.
        function onSheetCloseRequested() {
            if (settingsDialog.opened)
                settingsDialog.close()
            else if (fileLoader.opened)
                fileLoader.close()
            else if (toolbar.actionsMenuOpen)
                toolbar.actionsMenu.close()
            else
                toolbar.leaveTheater()
        }
        function onTheaterToggleRequested() { toolbar.toggleTheater() }
        function onActionsMenuToggleRequested() {
            if (toolbar.actionsMenuOpen)
                toolbar.actionsMenu.close()
            else if (!settingsDialog.opened && !fileLoader.opened)
                toolbar.actionsMenu.open()
        }
        function onVoiceFollowToggleRequested() { VoiceFollow.toggle() }
    }

    // Moving the mouse during playback brings the toolbar back, as a tap does.
    HoverHandler {
        onPointChanged: pageState.pointerMoved(point.scenePosition.x, point.scenePosition.y)
    }

    // The talent display lives with the page: it goes while another page shows and comes back
    // with the teleprompter.
    Loader {
        id: talentDisplay
        objectName: "talentDisplayLoader"
        active: TalentDisplay.open
        // A window cannot be a bound component's here: the loader makes it in a context of
        // its own. What it needs from the page comes in this one.
        sourceComponent: TalentWindow {
            leader: page.frame // qmllint disable unqualified
        }
    }

    // While the toolbar is away during playback, a small clock keeps elapsed and left in view
    // for a presenter who asked for it.
    PlaybackClock {
        objectName: "playbackClock"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spaceL
        z: 9998
        visible: PresenterPrefs.clockWhilePlaying && TeleprompterStore.isPlaying && !toolbar.visible
        elapsedText: ReadingTime.elapsedText
        leftText: ReadingTime.leftText
    }

    FloatingToolbar {
        id: toolbar
        elapsedText: ReadingTime.elapsedText
        leftText: ReadingTime.leftText
        progress: ReadingTime.progress
        pace: PrefsStore.speedInWords ? 0 : ReadingPace.wordsPerMinute
        isVisible: pageState.toolbarVisible
        isMinimal: page.compactLayout
        isPlaying: TeleprompterStore.isPlaying
        speed: PrefsStore.speedInWords ? PrefsStore.speedWpm : PrefsStore.speedPxPerSec
        speedMin: PrefsStore.speedInWords ? PrefsStore.speedWpmMin : PrefsStore.speedMin
        speedMax: PrefsStore.speedInWords ? PrefsStore.speedWpmMax : PrefsStore.speedMax
        speedUnit: PrefsStore.speedInWords ? qsTr("toolbar.wordsPerMinuteUnit") : "px/s"
        onPlay: TeleprompterStore.play()
        onPause: TeleprompterStore.pause()
        onSpeedChange: (delta) => delta > 0 ? PrefsStore.increaseSpeed() : PrefsStore.decreaseSpeed()
        mirrorH: PrefsStore.mirrorH
        mirrorV: PrefsStore.mirrorV
        onStepLines: (lines) => TeleprompterStore.stepLines(lines)
        onGoHome: TeleprompterStore.toHome()
        onGoEnd: TeleprompterStore.toEnd()
        onJumpToSection: (direction) => frame.jumpToSection(direction)
        onMirrorToggle: (axis) => axis === "h" ? PrefsStore.toggleMirrorH() : PrefsStore.toggleMirrorV()
        canOpenEditor: true
        onOpenEditor: Router.navigate("/edit")
    }
}
