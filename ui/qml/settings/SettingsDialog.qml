import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// Every preference in one place. Controls write their field at once and save on commit.
Dialog {
    id: dialog
    objectName: "settingsDialog"
    title: qsTr("settings.title")

    property string initialTab: "appearance"
    readonly property var tabs: ["appearance", "behavior", "controls", "remote", "cloud", "data", "about"]
    readonly property alias currentTab: tabBar.currentIndex

    function showTab(name) {
        const index = tabs.indexOf(name)
        tabBar.currentIndex = index >= 0 ? index : 0
    }

    onAboutToShow: {
        showTab(initialTab)
        keyboardStart.focus = true
    }
    onInitialTabChanged: if (opened) showTab(initialTab)

    modal: true
    // Takes the keyboard so that an unbound Escape reaches it.
    focus: true
    Overlay.modal: Rectangle { color: Theme.scrim }
    anchors.centerIn: Overlay.overlay
    width: Math.min(700, (parent ? parent.width : 700) - 32)
    // Fits the window from its minimum size up: the panels scroll, the footer stays clear.
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight) - 32)
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // Drawn by hand: the Material dialog background needs an effect the software renderer lacks.
    background: Rectangle {
        color: Theme.dialog
        radius: Theme.radiusLarge
        border.width: 1
        border.color: Theme.dialogBorder
    }

    header: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spaceM
            Layout.leftMargin: Theme.spaceXl
            Label {
                Layout.fillWidth: true
                text: dialog.title
                font.pixelSize: Theme.fontTitleLarge
                font.weight: Font.Medium
            }
            PlainToolButton {
                objectName: "settingsCloseIcon"
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconLarge
                text: Icons.glyph("close")
                label: qsTr("common.close")
                onClicked: dialog.close()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Holds the keyboard, unmarked, as the dialog opens: the first Tab goes from here to
        // the shown tab and Shift+Tab to the footer, which comes last.
        Item {
            id: keyboardStart
            Keys.onTabPressed: tabBar.currentItem.forceActiveFocus(Qt.TabFocusReason)
            Keys.onBacktabPressed: footerClose.forceActiveFocus(Qt.BacktabFocusReason)
        }

        TabBar {
            id: tabBar
            objectName: "settingsTabs"
            Layout.fillWidth: true
            Accessible.name: qsTr("settings.sections")
            Material.accent: Theme.primary
            // Each panel opens at its top.
            onCurrentIndexChanged: scroller.ScrollBar.vertical.position = 0
            // Long labels (German ones) would push the last tab past the edge: the space
            // beside each label shrinks first, so that all of them fit where they can.
            readonly property real labelsWidth: {
                let sum = 0
                for (let i = 0; i < count; ++i)
                    sum += itemAt(i).contentItem.implicitWidth
                return sum
            }
            // From the dialog's width, which the tabs do not change (the bar's own would loop).
            readonly property real tabPadding: Math.max(4, Math.min(12, Math.floor((dialog.availableWidth - labelsWidth - spacing * (count - 1) - 1)
                                                                      / (2 * Math.max(1, count)))))
            // Fixed buttons: a model of translated labels would be rebuilt by a language
            // change, and the bar would jump back to its first tab.
            PlainTabButton { text: qsTr("settings.appearance"); width: implicitWidth; horizontalPadding: tabBar.tabPadding }
            PlainTabButton { text: qsTr("settings.behavior"); width: implicitWidth; horizontalPadding: tabBar.tabPadding }
            PlainTabButton { text: qsTr("settings.controls"); width: implicitWidth; horizontalPadding: tabBar.tabPadding }
            PlainTabButton { text: qsTr("settings.remote"); width: implicitWidth; horizontalPadding: tabBar.tabPadding }
            PlainTabButton { text: qsTr("settings.cloud"); width: implicitWidth; horizontalPadding: tabBar.tabPadding }
            PlainTabButton { text: qsTr("settings.data"); width: implicitWidth; horizontalPadding: tabBar.tabPadding }
            PlainTabButton { text: qsTr("settings.about"); width: implicitWidth; horizontalPadding: tabBar.tabPadding }
        }

        ScrollView {
            id: scroller
            objectName: "settingsPanels"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 500
            Layout.minimumHeight: 120
            contentWidth: availableWidth
            clip: true

            StackLayout {
                x: 24
                width: scroller.availableWidth - 48
                currentIndex: tabBar.currentIndex

                AppearancePanel {}
                BehaviorPanel {}
                ControlsPanel {
                    shown: tabBar.currentIndex === 2 && dialog.visible
                }
                RemotePanel {}
                SettingsSection {
                    objectName: "cloudPanel"
                    Layout.topMargin: Theme.spaceL
                    title: qsTr("settings.cloudProviders")
                    CloudProviderSelector {
                        Layout.fillWidth: true
                        shown: dialog.visible && tabBar.currentIndex === 4
                        filesShown: shown
                        onScriptOpened: dialog.close()
                        onLeaving: dialog.close()
                    }
                }
                ColumnLayout {
                    objectName: "dataPanel"
                    spacing: Theme.spaceXl
                    SettingsSection {
                        Layout.topMargin: Theme.spaceL
                        title: qsTr("settings.dataManagement")
                        DataManagementButtons {
                            objectName: "dataButtons"
                        }
                    }
                    StorageInfoSection {}
                }
                AboutPanel {}
            }
        }
    }

    footer: ColumnLayout {
        spacing: 0
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spaceS
            Item { Layout.fillWidth: true }
            PlainButton {
                id: footerClose
                objectName: "settingsClose"
                // Follows the text when the language changes while the dialog is hidden.
                Layout.preferredWidth: implicitWidth
                text: qsTr("common.close")
                highlighted: true
                onClicked: dialog.close()
            }
        }
    }
}
