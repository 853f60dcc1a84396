import QtQuick
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// Navigation, appearance and options. Only "Open editor" closes the sheet.
ColumnLayout {
    id: view
    objectName: "actionsView"
    required property var menu
    spacing: 0

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.bottomMargin: Theme.spaceXl
        implicitHeight: 1
        color: Theme.sectionDivider
    }

    ActionsSection {
        title: qsTr("common.navigation")
        widthClass: view.menu.widthClass
        ActionButton {
            objectName: "actionRewind5"
            widthClass: view.menu.widthClass
            iconName: "skip-backward"
            text: qsTr("toolbar.rewind") + " 5"
            onClicked: view.menu.stepLines(-5)
        }
        ActionButton {
            objectName: "actionHome"
            widthClass: view.menu.widthClass
            iconName: "home"
            text: qsTr("toolbar.home")
            onClicked: view.menu.goHome()
        }
        ActionButton {
            objectName: "actionForward5"
            widthClass: view.menu.widthClass
            iconName: "skip-forward"
            text: qsTr("toolbar.forward") + " 5"
            onClicked: view.menu.stepLines(5)
        }
        ActionButton {
            objectName: "actionRewindLine"
            widthClass: view.menu.widthClass
            iconName: "chevron-up"
            text: qsTr("toolbar.rewindLine")
            onClicked: view.menu.stepLines(-1)
        }
        ActionButton {
            objectName: "actionEnd"
            widthClass: view.menu.widthClass
            iconName: "format-vertical-align-bottom"
            text: qsTr("toolbar.end")
            onClicked: view.menu.goEnd()
        }
        ActionButton {
            objectName: "actionForwardLine"
            widthClass: view.menu.widthClass
            iconName: "chevron-down"
            text: qsTr("toolbar.forwardLine")
            onClicked: view.menu.stepLines(1)
        }
        ActionButton {
            objectName: "actionPreviousSection"
            widthClass: view.menu.widthClass
            iconName: "chevron-double-up"
            text: qsTr("hotkeys.previousSection")
            onClicked: view.menu.jumpToSection(-1)
        }
        ActionButton {
            objectName: "actionNextSection"
            widthClass: view.menu.widthClass
            iconName: "chevron-double-down"
            text: qsTr("hotkeys.nextSection")
            onClicked: view.menu.jumpToSection(1)
        }
    }

    Divider {}

    ActionsSection {
        title: qsTr("settings.appearance")
        widthClass: view.menu.widthClass
        ActionButton {
            objectName: "actionMirrorH"
            toggle: true
            widthClass: view.menu.widthClass
            iconName: "flip-horizontal"
            text: qsTr("toolbar.mirrorH")
            active: view.menu.mirrorH
            onClicked: view.menu.mirrorToggle("h")
        }
        ActionButton {
            objectName: "actionTheater"
            toggle: true
            widthClass: view.menu.widthClass
            iconName: view.menu.isTheaterMode ? "fullscreen-exit" : "television"
            text: view.menu.isTheaterMode ? qsTr("toolbar.exitTheater") : qsTr("toolbar.theaterMode")
            active: view.menu.isTheaterMode
            onClicked: view.menu.toggleTheater()
        }
        ActionButton {
            objectName: "actionMirrorV"
            toggle: true
            widthClass: view.menu.widthClass
            iconName: "flip-vertical"
            text: qsTr("toolbar.mirrorV")
            active: view.menu.mirrorV
            onClicked: view.menu.mirrorToggle("v")
        }
        ActionButton {
            objectName: "actionAlignLeft"
            toggle: true
            widthClass: view.menu.widthClass
            iconName: "format-align-left"
            text: qsTr("toolbar.alignLeft")
            active: PrefsStore.textAlignment === "left"
            onClicked: PrefsStore.setTextAlignment("left")
        }
        ActionButton {
            objectName: "actionAlignCenter"
            toggle: true
            widthClass: view.menu.widthClass
            iconName: "format-align-center"
            text: qsTr("toolbar.alignCenter")
            active: PrefsStore.textAlignment === "center"
            onClicked: PrefsStore.setTextAlignment("center")
        }
        ActionButton {
            objectName: "actionAlignRight"
            toggle: true
            widthClass: view.menu.widthClass
            iconName: "format-align-right"
            text: qsTr("toolbar.alignRight")
            active: PrefsStore.textAlignment === "right"
            onClicked: PrefsStore.setTextAlignment("right")
        }
    }

    Divider {}

    ActionsSection {
        title: qsTr("settings.options")
        widthClass: view.menu.widthClass
        ActionButton {
            objectName: "actionOpenEditor"
            widthClass: view.menu.widthClass
            visible: view.menu.canOpenEditor
            iconName: "pencil"
            text: qsTr("toolbar.openEditor")
            onClicked: {
                view.menu.openEditor()
                view.menu.close()
            }
        }
        // Keeps the columns when "Open editor" is not offered.
        Item {
            visible: !view.menu.canOpenEditor
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
        ActionButton {
            objectName: "actionTalentDisplay"
            toggle: true
            widthClass: view.menu.widthClass
            iconName: "monitor-share"
            text: qsTr("hotkeys.talentDisplay")
            active: TalentDisplay.open
            onClicked: TalentDisplay.toggle()
        }
        ActionButton {
            objectName: "actionVoiceFollow"
            toggle: true
            widthClass: view.menu.widthClass
            iconName: VoiceFollow.active ? "microphone" : "microphone-off"
            text: qsTr("hotkeys.voiceFollow")
            active: VoiceFollow.active
            onClicked: VoiceFollow.toggle()
        }
        ActionButton {
            objectName: "actionSettings"
            widthClass: view.menu.widthClass
            iconName: "tune"
            text: qsTr("settings.title")
            onClicked: view.menu.settingsViewShown = true
        }
    }
}
