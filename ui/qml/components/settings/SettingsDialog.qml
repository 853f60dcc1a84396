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

    property string initialTab: "appearance"
    readonly property var tabs: ["appearance", "behavior", "controls", "data", "about"]
    readonly property var fontFamilies: ["Roboto, sans-serif", "Arial, sans-serif", "Helvetica, sans-serif", "Georgia, serif",
        "Times New Roman, serif", "Courier New, monospace", "Monaco, monospace", "system-ui, sans-serif"]
    readonly property alias currentTab: tabBar.currentIndex

    function showTab(name) {
        const index = tabs.indexOf(name)
        tabBar.currentIndex = index >= 0 ? index : 0
    }
    function commit() {
        PrefsStore.save()
        PrefsStore.applyCSSVariables()
    }
    function resetSettings() {
        PrefsStore.reset()
        I18nStore.changeLanguage("auto")
        commit()
    }

    onAboutToShow: showTab(initialTab)
    onInitialTabChanged: if (opened) showTab(initialTab)

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(700, (parent ? parent.width : 700) - 32)
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // Drawn by hand: the Material dialog background needs an effect the software renderer lacks.
    background: Rectangle {
        color: "#1e1e1e"
        radius: Theme.radiusLarge
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }

    header: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.leftMargin: 24
            Label {
                Layout.fillWidth: true
                text: qsTr("settings.title")
                font.pixelSize: 20
                font.weight: Font.Medium
            }
            ToolButton {
                objectName: "settingsCloseIcon"
                font.family: Icons.fontFamily
                font.pixelSize: 20
                text: Icons.glyph("close")
                Accessible.name: qsTr("common.close")
                onClicked: dialog.close()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.12) }
    }

    contentItem: ColumnLayout {
        spacing: 0

        TabBar {
            id: tabBar
            objectName: "settingsTabs"
            Layout.fillWidth: true
            Repeater {
                model: [qsTr("settings.appearance"), qsTr("settings.behavior"), qsTr("settings.controls"),
                        qsTr("settings.data"), qsTr("settings.about")]
                TabButton {
                    required property string modelData
                    text: modelData
                    width: implicitWidth
                }
            }
        }

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.preferredHeight: 500
            contentWidth: availableWidth
            clip: true

            StackLayout {
                x: 24
                width: scroller.availableWidth - 48
                currentIndex: tabBar.currentIndex

                ColumnLayout {
                    objectName: "appearancePanel"
                    spacing: 24

                    SettingsSection {
                        Layout.topMargin: 16
                        title: qsTr("settings.language")
                        ComboBox {
                            objectName: "languageList"
                            Layout.fillWidth: true
                            model: I18nStore.availableLanguages
                            textRole: "label"
                            valueRole: "value"
                            currentIndex: {
                                const shown = I18nStore.isAutoDetect ? "auto" : I18nStore.currentLanguage
                                for (let i = 0; i < model.length; ++i)
                                    if (model[i].value === shown) return i
                                return -1
                            }
                            onActivated: I18nStore.changeLanguage(currentValue)
                        }
                    }

                    SettingsSection {
                        title: qsTr("settings.fontFamily")
                        ComboBox {
                            objectName: "fontFamilyList"
                            Layout.fillWidth: true
                            model: dialog.fontFamilies
                            currentIndex: dialog.fontFamilies.indexOf(PrefsStore.fontFamily)
                            onActivated: {
                                PrefsStore.fontFamily = currentText
                                dialog.commit()
                            }
                        }
                        SliderControl {
                            objectName: "fontSizeControl"
                            Layout.fillWidth: true
                            label: qsTr("settings.fontSize")
                            min: 16; max: 200; step: 2
                            thumbLabel: true
                            showInput: true
                            inputSuffix: "px"
                            rangeHint: "16 – 200 px"
                            modelValue: PrefsStore.fontSizePx
                            onValueUpdated: (value) => { if (value >= 16 && value <= 200) PrefsStore.fontSizePx = value }
                            onChange: dialog.commit()
                        }
                        SliderControl {
                            Layout.fillWidth: true
                            label: qsTr("settings.lineHeight")
                            min: 1; max: 3; step: 0.1
                            thumbLabel: true
                            modelValue: PrefsStore.lineHeight
                            onValueUpdated: (value) => PrefsStore.lineHeight = Math.round(value * 10) / 10
                            onChange: dialog.commit()
                        }
                    }

                    SettingsSection {
                        title: qsTr("settings.foregroundColor")
                        RowLayout {
                            spacing: 16
                            ColorField {
                                label: qsTr("settings.foregroundColor")
                                value: PrefsStore.fgColor
                                onPicked: (color) => { PrefsStore.fgColor = color; dialog.commit() }
                            }
                            ColorField {
                                label: qsTr("settings.backgroundColor")
                                value: PrefsStore.bgColor
                                onPicked: (color) => { PrefsStore.bgColor = color; dialog.commit() }
                            }
                        }
                    }

                    SettingsSection {
                        title: qsTr("settings.highlightBandHeight")
                        ComboBox {
                            objectName: "bandLinesList"
                            Layout.fillWidth: true
                            textRole: "text"
                            valueRole: "value"
                            model: [{text: "1 " + qsTr("common.line"), value: 1}, {text: "2 " + qsTr("common.lines"), value: 2}]
                            currentIndex: PrefsStore.highlightBandLines - 1
                            onActivated: {
                                PrefsStore.highlightBandLines = currentValue
                                dialog.commit()
                            }
                        }
                        SliderControl {
                            Layout.fillWidth: true
                            label: qsTr("settings.highlightBandPosition")
                            min: 10; max: 90; step: 5
                            thumbLabel: true
                            modelValue: PrefsStore.highlightBandPosPct
                            onValueUpdated: (value) => PrefsStore.highlightBandPosPct = value
                            onChange: dialog.commit()
                        }
                        SliderControl {
                            Layout.fillWidth: true
                            label: qsTr("settings.dimmingIntensity")
                            min: 0; max: 1; step: 0.1
                            thumbLabel: true
                            modelValue: PrefsStore.dimmingIntensity
                            onValueUpdated: (value) => PrefsStore.dimmingIntensity = Math.round(value * 10) / 10
                            onChange: dialog.commit()
                        }
                    }

                    SettingsSection {
                        Layout.bottomMargin: 16
                        title: qsTr("settings.mirrorHorizontal")
                        RowLayout {
                            spacing: 24
                            Switch {
                                objectName: "mirrorHSwitch"
                                text: qsTr("settings.mirrorHorizontal")
                                checked: PrefsStore.mirrorH
                                onToggled: { PrefsStore.mirrorH = checked; dialog.commit() }
                            }
                            Switch {
                                text: qsTr("settings.mirrorVertical")
                                checked: PrefsStore.mirrorV
                                onToggled: { PrefsStore.mirrorV = checked; dialog.commit() }
                            }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "behaviorPanel"
                    spacing: 24
                    SettingsSection {
                        Layout.topMargin: 16
                        title: qsTr("settings.scrollSpeed")
                        SliderControl {
                            objectName: "speedSlider"
                            Layout.fillWidth: true
                            label: qsTr("settings.scrollSpeed")
                            min: PrefsStore.speedMin; max: PrefsStore.speedMax; step: 5
                            thumbLabel: true
                            modelValue: PrefsStore.speedPxPerSec
                            onValueUpdated: (value) => PrefsStore.speedPxPerSec = value
                            onChange: dialog.commit()
                        }
                        RowLayout {
                            spacing: 16
                            // The limits never cross and never go below 10 px/s, so the speed,
                            // moved inside them, always stays valid.
                            NumberField {
                                objectName: "speedMinField"
                                label: qsTr("settings.speedMin")
                                suffix: "px/s"
                                value: PrefsStore.speedMin
                                lowest: 10
                                highest: Math.min(100, PrefsStore.speedMax)
                                onCommitted: (value) => {
                                    PrefsStore.speedMin = value
                                    PrefsStore.speedPxPerSec = Math.max(value, PrefsStore.speedPxPerSec)
                                    dialog.commit()
                                }
                            }
                            NumberField {
                                objectName: "speedMaxField"
                                label: qsTr("settings.speedMax")
                                suffix: "px/s"
                                value: PrefsStore.speedMax
                                lowest: Math.max(10, PrefsStore.speedMin)
                                highest: 200
                                onCommitted: (value) => {
                                    PrefsStore.speedMax = value
                                    PrefsStore.speedPxPerSec = Math.min(value, PrefsStore.speedPxPerSec)
                                    dialog.commit()
                                }
                            }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "controlsPanel"
                    spacing: 24
                    // The rows and their pollers exist only while this panel is shown.
                    Loader {
                        Layout.fillWidth: true
                        Layout.topMargin: 16
                        active: tabBar.currentIndex === 2 && dialog.visible
                        sourceComponent: ColumnLayout {
                            spacing: 24
                            HotkeysSection { Layout.fillWidth: true }
                            GamepadSections { Layout.fillWidth: true }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "dataPanel"
                    spacing: 24
                    SettingsSection {
                        Layout.topMargin: 16
                        title: qsTr("settings.dataManagement")
                        Button {
                            objectName: "resetSettings"
                            flat: true
                            text: qsTr("settings.resetSettings")
                            Material.foreground: Theme.warning
                            onClicked: dialog.resetSettings()
                        }
                    }
                    SettingsSection {
                        title: qsTr("settings.storageInfo")
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: note.implicitHeight + 24
                            radius: 4
                            color: "transparent"
                            border.width: 1
                            border.color: Theme.info
                            Label {
                                id: note
                                x: 12
                                y: 12
                                width: parent.width - 24
                                wrapMode: Text.Wrap
                                text: qsTr("settings.localStorageNote")
                            }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "aboutPanel"
                    spacing: 16
                    Label {
                        objectName: "aboutTitle"
                        Layout.fillWidth: true
                        Layout.topMargin: 24
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 24
                        font.weight: Font.Medium
                        wrapMode: Text.Wrap
                        text: HostBridgeService.versionInfo.name + " - " + qsTr("settings.subtitle")
                    }
                    Label {
                        objectName: "aboutVersion"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: qsTr("settings.version") + ": " + HostBridgeService.versionInfo.version
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        opacity: 0.8
                        text: HostBridgeService.versionInfo.notice
                    }
                    Button {
                        objectName: "repositoryButton"
                        Layout.alignment: Qt.AlignHCenter
                        text: "GitHub Repository"
                        onClicked: HostBridgeService.openUrl(HostBridgeService.versionInfo.repository)
                    }
                }
            }
        }
    }

    footer: ColumnLayout {
        spacing: 0
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.12) }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "settingsClose"
                text: qsTr("common.close")
                highlighted: true
                onClicked: dialog.close()
            }
        }
    }
}
