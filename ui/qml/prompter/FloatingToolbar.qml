import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora
import Vellumora.Core

// The control strip at the bottom of the teleprompter: play or pause, and the speed.
Item {
    id: toolbar
    objectName: "floatingToolbar"

    property bool isVisible: true
    property bool isMinimal: false
    property bool isPlaying: false
    property real speed: 50
    property real speedMin: 10
    property real speedMax: 200
    property string speedUnit: "px/s"

    signal play()
    signal pause()
    signal speedChange(real delta)
    signal stepLines(real lines)
    signal goHome()
    signal goEnd()
    signal jumpToSection(int direction)
    signal mirrorToggle(string axis)
    signal openEditor()

    // Time read, time left and the share read, shown in a strip above the controls.
    property string elapsedText: "0:00"
    property string leftText: "--:--"
    property real progress: 0
    // The reader's pace in words a minute, shown beside the time; 0 shows none.
    property int pace: 0

    property bool mirrorH: false
    property bool mirrorV: false
    property bool canOpenEditor: false
    property alias actionsMenuOpen: actionsMenu.visible
    readonly property alias actionsMenu: actionsMenu

    readonly property real viewportWidth: parent ? parent.width : 1024
    readonly property real viewportHeight: parent ? parent.height : 768
    readonly property int widthClass: viewportWidth < 361 ? 0 : viewportWidth < 600 ? 1 : 2
    readonly property real buttonDiameter: [52, 56, 60][widthClass]
    readonly property real gap: [Theme.spaceM, Theme.spaceL, 20][widthClass]
    readonly property real horizontalPadding: [Theme.spaceL, 20, Theme.spaceXl][widthClass]
    readonly property real bottomMargin: [Theme.spaceM, Theme.spaceL, Theme.spaceXl][widthClass]
    readonly property real minimumWidth: widthClass === 0 ? 280 : 320
    readonly property real maximumWidth: widthClass === 2 ? 500 : viewportWidth - 40
    readonly property bool theater: theaterState.isTheaterMode

    visible: isVisible
    z: 9999
    // On the narrowest screens follow mode is in the actions menu only.
    readonly property real voiceToggleSpace: voiceToggle.visible ? voiceToggle.width + gap : 0
    readonly property real naturalWidth: playButton.width + speedControl.width + voiceToggleSpace + moreButton.width + 2 * gap + 2 * horizontalPadding
    width: Math.max(minimumWidth, Math.min(maximumWidth, naturalWidth))
    height: viewportWidth > viewportHeight ? 80 : 70
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: bottomMargin

    // Kept in step with the window for the actions menu's theater button.
    TheaterMode {
        id: theaterState
    }
    // For the keys: the button shows at once what they did.
    function toggleTheater() { theaterState.toggleTheaterMode() }
    function leaveTheater() { theaterState.leaveTheaterMode() }

    Rectangle {
        id: shadow
        anchors.fill: pill
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        radius: pill.radius
        color: Theme.tint(Theme.shadow, 0.4)
    }

    Rectangle {
        id: pill
        anchors.fill: parent
        radius: 28
        color: Theme.panel
    }

    Rectangle {
        id: readout
        objectName: "readingTime"
        anchors.bottom: pill.top
        anchors.bottomMargin: 6
        anchors.horizontalCenter: pill.horizontalCenter
        width: pill.width - 2 * toolbar.horizontalPadding
        height: 24
        radius: Theme.radiusLarge
        color: Theme.panel

        Label {
            id: elapsedLabel
            objectName: "elapsedTime"
            anchors.left: parent.left
            anchors.leftMargin: Theme.spaceM
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: Theme.fontSecondary
            color: Theme.textCaption
            text: toolbar.elapsedText
            Accessible.name: qsTr("toolbar.elapsed") + " " + text
            ToolTip.visible: elapsedHover.hovered
            ToolTip.text: qsTr("toolbar.elapsed")
            HoverHandler { id: elapsedHover }
        }

        Rectangle {
            objectName: "progressTrack"
            anchors.left: elapsedLabel.right
            anchors.right: paceLabel.visible ? paceLabel.left : leftLabel.left
            anchors.margins: 10
            anchors.verticalCenter: parent.verticalCenter
            height: 3
            radius: 1.5
            color: Theme.tint(Theme.textCaption, 0.3)
            Rectangle {
                objectName: "progressLine"
                width: parent.width * Math.max(0, Math.min(1, toolbar.progress))
                height: parent.height
                radius: parent.radius
                color: Theme.primary
            }
        }

        Label {
            id: paceLabel
            objectName: "readingPace"
            visible: toolbar.pace > 0
            anchors.right: leftLabel.left
            anchors.rightMargin: Theme.spaceM
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: Theme.fontSecondary
            color: Theme.textCaption
            text: I18nStore.fill(qsTr("toolbar.pace"), {pace: toolbar.pace})
            Accessible.name: I18nStore.fill(qsTr("toolbar.paceDescription"), {pace: toolbar.pace})
            ToolTip.visible: paceHover.hovered
            ToolTip.text: Accessible.name
            HoverHandler { id: paceHover }
        }

        Label {
            id: leftLabel
            objectName: "timeLeft"
            anchors.right: parent.right
            anchors.rightMargin: Theme.spaceM
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: Theme.fontSecondary
            color: Theme.textCaption
            text: "\u2212" + toolbar.leftText
            Accessible.name: qsTr("toolbar.timeLeft") + " " + toolbar.leftText
            ToolTip.visible: leftHover.hovered
            ToolTip.text: qsTr("toolbar.timeLeft")
            HoverHandler { id: leftHover }
        }
    }

    Row {
        id: controls
        anchors.centerIn: parent
        spacing: Math.max(toolbar.gap, (toolbar.width - 2 * toolbar.horizontalPadding - playButton.width - speedControl.width
                                        - (voiceToggle.visible ? voiceToggle.width : 0) - moreButton.width) / (voiceToggle.visible ? 3 : 2))

        RoundButton {
            id: playButton
            objectName: "playPause"
            anchors.verticalCenter: parent.verticalCenter
            diameter: toolbar.buttonDiameter
            iconName: toolbar.isPlaying ? "pause" : "play"
            text: toolbar.isPlaying ? qsTr("toolbar.pause") : qsTr("toolbar.play")
            onClicked: toolbar.isPlaying ? toolbar.pause() : toolbar.play()
        }

        SpeedControl {
            id: speedControl
            objectName: "speedControl"
            anchors.verticalCenter: parent.verticalCenter
            speed: toolbar.speed
            min: toolbar.speedMin
            max: toolbar.speedMax
            unit: toolbar.speedUnit
            onChange: (delta) => toolbar.speedChange(delta)
        }

        VoiceToggle {
            id: voiceToggle
            visible: toolbar.widthClass > 0
            anchors.verticalCenter: parent.verticalCenter
            diameter: toolbar.buttonDiameter
        }

        RoundButton {
            id: moreButton
            objectName: "moreButton"
            anchors.verticalCenter: parent.verticalCenter
            diameter: toolbar.buttonDiameter
            iconName: "dots-vertical"
            text: qsTr("toolbar.more")
            onClicked: actionsMenu.open()
        }
    }

    // Owned here so it outlives hiding the toolbar; it shows above it in the overlay.
    ActionsMenu {
        id: actionsMenu
        mirrorH: toolbar.mirrorH
        mirrorV: toolbar.mirrorV
        isTheaterMode: theaterState.isTheaterMode
        canOpenEditor: toolbar.canOpenEditor
        onStepLines: (lines) => toolbar.stepLines(lines)
        onGoHome: toolbar.goHome()
        onGoEnd: toolbar.goEnd()
        onJumpToSection: (direction) => toolbar.jumpToSection(direction)
        onMirrorToggle: (axis) => toolbar.mirrorToggle(axis)
        onToggleTheater: theaterState.toggleTheaterMode()
        onOpenEditor: toolbar.openEditor()
    }
}
