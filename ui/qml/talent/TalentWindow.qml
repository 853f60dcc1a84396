import QtQuick
import QtQuick.Controls
import Vellumora
import Vellumora.Core

// The script alone, for the person reading it, on a screen of its own. It shows the lines
// the operator's frame shows, in type that grows with its width, and follows the text at
// the operator's reading line in the same frame; its mirroring is its own.
Window {
    id: talent
    objectName: "talentWindow"

    required property TeleprompterFrame leader
    readonly property alias talentFrame: frame
    // The talent's size against the operator's, so both break the lines alike.
    readonly property real typeScale: leader.width > 0 ? width / leader.width : 1

    title: qsTr("hotkeys.talentDisplay")
    // The operator keeps the keyboard: the talent has nothing to type into.
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
    color: frame.bgColor
    width: 960
    height: 540

    TeleprompterFrame {
        id: frame
        anchors.fill: parent
        interactive: false

        html: talent.leader.html
        isPlaying: talent.leader.isPlaying
        fontFamily: talent.leader.fontFamily
        fontSizePx: talent.leader.fontSizePx * talent.typeScale
        lineHeight: talent.leader.lineHeight
        padding: talent.leader.padding * talent.typeScale
        fgColor: talent.leader.fgColor
        bgColor: talent.leader.bgColor
        textAlignment: talent.leader.textAlignment
        bandLines: talent.leader.bandLines
        bandPositionPct: talent.leader.bandPositionPct
        dimmingIntensity: talent.leader.dimmingIntensity
        mirrorH: PresenterPrefs.talentMirrorH
        mirrorV: PresenterPrefs.talentMirrorV
        // The follower's reading line, seen from the top of the frame's content.
        offset: follower.followerLine + frame.script.y - frame.script.readingLine
    }

    ReadingFollower {
        id: follower
        leader: talent.leader.script
        follower: frame.script
        leaderLine: talent.leader.script.viewportTop + talent.leader.script.readingLine
    }

    // What the talent reads besides the script is mirrored with it.
    Item {
        anchors.fill: parent
        z: 30
        transform: Scale {
            origin.x: talent.width / 2
            origin.y: talent.height / 2
            xScale: frame.mirrorH ? -1 : 1
            yScale: frame.mirrorV ? -1 : 1
        }

        // Read from a lectern: the type is a share of the screen's height, chosen in the
        // settings, and the progress bar grows with it.
        Item {
            id: time
            objectName: "talentTime"
            readonly property real typeSize: Math.max(Theme.fontBodyLarge, talent.height * PresenterPrefs.talentTimeSize)
            visible: PresenterPrefs.talentShowsTime
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: typeSize * 1.5 + progressTrack.height

            Rectangle {
                anchors.fill: parent
                color: Theme.tint(frame.bgColor, 0.9)
            }
            Label {
                objectName: "talentElapsed"
                anchors.left: parent.left
                anchors.leftMargin: time.typeSize / 2
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: -progressTrack.height / 2
                font.pixelSize: time.typeSize
                font.weight: Font.DemiBold
                color: frame.fgColor
                text: ReadingTime.elapsedText
            }
            Label {
                objectName: "talentLeft"
                anchors.right: parent.right
                anchors.rightMargin: time.typeSize / 2
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: -progressTrack.height / 2
                font.pixelSize: time.typeSize
                font.weight: Font.DemiBold
                color: frame.fgColor
                text: "\u2212" + ReadingTime.leftText
            }
            Rectangle {
                id: progressTrack
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: Math.max(3, Math.round(time.typeSize / 5))
                color: Theme.sectionDivider
                Rectangle {
                    objectName: "talentProgress"
                    height: parent.height
                    width: parent.width * Math.max(0, Math.min(1, ReadingTime.progress))
                    color: Theme.primary
                }
            }
        }

        Label {
            objectName: "talentCountdown"
            anchors.centerIn: parent
            visible: TeleprompterStore.countdown > 0
            font.pixelSize: Math.min(talent.width, talent.height) * 0.4
            font.weight: Font.Bold
            color: Theme.primary
            style: Text.Outline
            styleColor: frame.bgColor
            text: TeleprompterStore.countdown
        }
    }

    Component.onCompleted: TalentDisplay.present(talent)
}
