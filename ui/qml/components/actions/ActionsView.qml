import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// Navigation, appearance and options. Only "Open editor" closes the sheet.
ColumnLayout {
    id: view
    objectName: "actionsView"
    required property var menu
    spacing: 0

    component MenuButton: ActionButton {
        widthClass: view.menu.widthClass
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.bottomMargin: 24
        implicitHeight: 1
        color: Theme.sectionDivider
    }

    ActionsSection {
        title: qsTr("common.navigation")
        widthClass: view.menu.widthClass
        MenuButton {
            objectName: "actionRewind5"
            iconName: "skip-backward"
            text: qsTr("toolbar.rewind") + " 5"
            onClicked: view.menu.stepLines(-5)
        }
        MenuButton {
            objectName: "actionHome"
            iconName: "home"
            text: qsTr("toolbar.home")
            onClicked: view.menu.goHome()
        }
        MenuButton {
            objectName: "actionForward5"
            iconName: "skip-forward"
            text: qsTr("toolbar.forward") + " 5"
            onClicked: view.menu.stepLines(5)
        }
        MenuButton {
            objectName: "actionRewindLine"
            iconName: "chevron-up"
            text: qsTr("toolbar.rewindLine")
            onClicked: view.menu.stepLines(-1)
        }
        MenuButton {
            objectName: "actionEnd"
            iconName: "format-vertical-align-bottom"
            text: qsTr("toolbar.end")
            onClicked: view.menu.goEnd()
        }
        MenuButton {
            objectName: "actionForwardLine"
            iconName: "chevron-down"
            text: qsTr("toolbar.forwardLine")
            onClicked: view.menu.stepLines(1)
        }
    }

    Divider {}

    ActionsSection {
        title: qsTr("settings.appearance")
        widthClass: view.menu.widthClass
        MenuButton {
            objectName: "actionMirrorH"
            iconName: "flip-horizontal"
            text: qsTr("toolbar.mirrorH")
            active: view.menu.mirrorH
            onClicked: view.menu.mirrorToggle("h")
        }
        MenuButton {
            objectName: "actionTheater"
            iconName: view.menu.isTheaterMode ? "fullscreen-exit" : "television"
            text: view.menu.isTheaterMode ? qsTr("toolbar.exitTheater") : qsTr("toolbar.theaterMode")
            active: view.menu.isTheaterMode
            onClicked: view.menu.toggleTheater()
        }
        MenuButton {
            objectName: "actionMirrorV"
            iconName: "flip-vertical"
            text: qsTr("toolbar.mirrorV")
            active: view.menu.mirrorV
            onClicked: view.menu.mirrorToggle("v")
        }
        MenuButton {
            objectName: "actionAlignLeft"
            iconName: "format-align-left"
            text: qsTr("toolbar.alignLeft")
            active: PrefsStore.textAlignment === "left"
            onClicked: PrefsStore.setTextAlignment("left")
        }
        MenuButton {
            objectName: "actionAlignCenter"
            iconName: "format-align-center"
            text: qsTr("toolbar.alignCenter")
            active: PrefsStore.textAlignment === "center"
            onClicked: PrefsStore.setTextAlignment("center")
        }
        MenuButton {
            objectName: "actionAlignRight"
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
        MenuButton {
            objectName: "actionOpenEditor"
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
        Item {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
        MenuButton {
            objectName: "actionSettings"
            iconName: "tune"
            text: qsTr("settings.title")
            onClicked: view.menu.settingsViewShown = true
        }
    }
}
