import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// The settings panels inside the actions menu. Speeds stay with the toolbar; data
// management follows the About panel.
ColumnLayout {
    id: view
    objectName: "sheetSettingsView"
    required property var menu
    spacing: Theme.spaceS

    RowLayout {
        Layout.fillWidth: true
        PlainToolButton {
            objectName: "sheetBack"
            Layout.preferredWidth: 40
            font.family: Icons.fontFamily
            font.pixelSize: Theme.iconXxLarge
            text: Icons.glyph("arrow-left")
            label: qsTr("common.close")
            onClicked: view.menu.settingsViewShown = false
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("settings.title")
            font.pixelSize: Theme.fontTitleLarge
            font.weight: Font.DemiBold
        }
        Item { Layout.preferredWidth: 40 }
    }

    TabBar {
        id: tabs
        objectName: "sheetTabs"
        Layout.fillWidth: true
        Material.accent: Theme.primary
        Accessible.name: qsTr("settings.sections")
        currentIndex: Math.max(0, view.menu.settingsTabs.indexOf(view.menu.activeSettingsTab))
        onCurrentIndexChanged: {
            if (currentIndex >= 0)
                view.menu.activeSettingsTab = view.menu.settingsTabs[currentIndex]
            tabArea.ScrollBar.vertical.position = 0
        }
        // Fixed buttons: a model of translated labels would be rebuilt by a language
        // change, and the bar would jump back to its first tab.
        PlainTabButton { text: qsTr("settings.appearance"); width: implicitWidth }
        PlainTabButton { text: qsTr("settings.controls"); width: implicitWidth }
        PlainTabButton { text: qsTr("settings.cloud"); width: implicitWidth }
        PlainTabButton { text: qsTr("settings.about"); width: implicitWidth }
    }

    ScrollView {
        id: tabArea
        objectName: "sheetTabArea"
        Layout.fillWidth: true
        Layout.preferredHeight: view.menu.tabAreaHeight
        // Room for the scroll bar beside the controls rather than over their ends.
        rightPadding: ScrollBar.vertical.width + Theme.spaceXs
        contentWidth: availableWidth
        clip: true

        StackLayout {
            width: tabArea.availableWidth
            currentIndex: tabs.currentIndex

            AppearancePanel {
                inSheet: true
            }
            ControlsPanel {
                shown: view.menu.opened && view.menu.settingsViewShown && tabs.currentIndex === 1
            }
            CloudProviderSelector {
                objectName: "sheetCloudPanel"
                shown: view.menu.opened && view.menu.settingsViewShown && tabs.currentIndex === 2
                onLeaving: view.menu.close()
            }
            ColumnLayout {
                objectName: "sheetAboutPanel"
                spacing: Theme.spaceL
                AboutPanel {
                    Layout.fillWidth: true
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.spaceS
                    implicitHeight: 1
                    color: Theme.sectionDivider
                }
                Label {
                    text: qsTr("settings.dataManagement")
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Medium
                }
                DataManagementButtons {
                    objectName: "sheetDataButtons"
                    Layout.fillWidth: true
                    Layout.bottomMargin: Theme.spaceL
                    stacked: true
                }
            }
        }
    }
}
