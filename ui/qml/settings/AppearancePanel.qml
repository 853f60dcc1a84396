import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// Language, type, colours, band and dimming. In the actions menu (inSheet) the mirror
// switches give way to the menu's own mirror buttons and the value bubbles stay shown.
ColumnLayout {
    id: panel
    objectName: "appearancePanel"

    property bool inSheet: false
    readonly property var fontFamilies: ["Roboto, sans-serif", "Arial, sans-serif", "Helvetica, sans-serif", "Georgia, serif",
        "Times New Roman, serif", "Courier New, monospace", "Monaco, monospace", "system-ui, sans-serif"]
    readonly property var bubble: inSheet ? "always" : true
    readonly property var locale: Qt.locale(I18nStore.currentLanguage)
    function percent(value) {
        return I18nStore.fill(qsTr("settings.percentValue"), {value: Math.round(value).toLocaleString(panel.locale, "f", 0)})
    }

    spacing: Theme.spaceXl

    SettingsSection {
        Layout.topMargin: Theme.spaceL
        title: qsTr("settings.language")
        DropDownList {
            objectName: "languageList"
            label: qsTr("settings.language")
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
        DropDownList {
            objectName: "fontFamilyList"
            label: qsTr("settings.fontFamily")
            Layout.fillWidth: true
            model: panel.fontFamilies
            currentIndex: panel.fontFamilies.indexOf(PrefsStore.fontFamily)
            onActivated: {
                PrefsStore.fontFamily = currentText
                PrefsStore.saveAndApply()
            }
        }
        SliderControl {
            objectName: "fontSizeControl"
            Layout.fillWidth: true
            label: qsTr("settings.fontSize")
            min: 16; max: 200; step: 2
            thumbLabel: panel.bubble
            showInput: true
            inputSuffix: "px"
            rangeHint: "16 – 200 px"
            modelValue: PrefsStore.fontSizePx
            onValueUpdated: (value) => { if (value >= 16 && value <= 200) PrefsStore.fontSizePx = value }
            onChange: PrefsStore.saveAndApply()
        }
        SliderControl {
            objectName: "lineHeightControl"
            Layout.fillWidth: true
            label: qsTr("settings.lineHeight")
            min: 1; max: 3; step: 0.1
            thumbLabel: panel.bubble
            modelValue: PrefsStore.lineHeight
            valueText: PrefsStore.lineHeight.toLocaleString(panel.locale, "f", 1)
            onValueUpdated: (value) => PrefsStore.lineHeight = Math.round(value * 10) / 10
            onChange: PrefsStore.saveAndApply()
        }
        // The alignment too can be set here; in the actions menu its own buttons do it.
        Row {
            visible: !panel.inSheet
            spacing: Theme.spaceXs
            Material.accent: Theme.primary
            Repeater {
                model: [{value: "left", key: "toolbar.alignLeft"}, {value: "center", key: "toolbar.alignCenter"},
                        {value: "right", key: "toolbar.alignRight"}]
                PlainToolButton {
                    required property var modelData
                    objectName: "align-" + modelData.value
                    checkable: true
                    checked: PrefsStore.textAlignment === modelData.value
                    // Pressing the chosen alignment keeps it chosen: the toggle would cut the binding.
                    onToggled: checked = Qt.binding(() => PrefsStore.textAlignment === modelData.value)
                    font.family: Icons.fontFamily
                    font.pixelSize: Theme.iconXLarge
                    text: Icons.glyph("format-align-" + modelData.value)
                    label: qsTr(modelData.key)
                    onClicked: PrefsStore.setTextAlignment(modelData.value)
                }
            }
        }
    }

    SettingsSection {
        objectName: "colorsSection"
        title: qsTr("settings.colors")
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spaceL
            ColorField {
                objectName: "fgColorField"
                label: qsTr("settings.foregroundColor")
                value: PrefsStore.fgColor
                onPicked: (color) => { PrefsStore.fgColor = color; PrefsStore.saveAndApply() }
            }
            ColorField {
                objectName: "bgColorField"
                label: qsTr("settings.backgroundColor")
                value: PrefsStore.bgColor
                onPicked: (color) => { PrefsStore.bgColor = color; PrefsStore.saveAndApply() }
            }
        }
    }

    SettingsSection {
        Layout.bottomMargin: panel.inSheet ? Theme.spaceL : 0
        title: qsTr("settings.highlightBandHeight")
        DropDownList {
            objectName: "bandLinesList"
            label: qsTr("settings.highlightBandHeight")
            Layout.fillWidth: true
            textRole: "text"
            valueRole: "value"
            model: [{text: "1 " + qsTr("common.line"), value: 1}, {text: "2 " + qsTr("common.lines"), value: 2}]
            // Reads the model: a new language rebuilds it, which puts the list on its first entry.
            currentIndex: model.length > 0 ? PrefsStore.highlightBandLines - 1 : -1
            onActivated: {
                PrefsStore.highlightBandLines = currentValue
                PrefsStore.saveAndApply()
            }
        }
        SliderControl {
            objectName: "bandPositionControl"
            Layout.fillWidth: true
            label: qsTr("settings.highlightBandPosition")
            min: 10; max: 90; step: 5
            thumbLabel: panel.bubble
            modelValue: PrefsStore.highlightBandPosPct
            valueText: panel.percent(PrefsStore.highlightBandPosPct)
            onValueUpdated: (value) => PrefsStore.highlightBandPosPct = value
            onChange: PrefsStore.saveAndApply()
        }
        SliderControl {
            objectName: "dimmingControl"
            Layout.fillWidth: true
            label: qsTr("settings.dimmingIntensity")
            min: 0; max: 1; step: 0.1
            thumbLabel: panel.bubble
            modelValue: PrefsStore.dimmingIntensity
            valueText: panel.percent(PrefsStore.dimmingIntensity * 100)
            onValueUpdated: (value) => PrefsStore.dimmingIntensity = Math.round(value * 10) / 10
            onChange: PrefsStore.saveAndApply()
        }
    }

    SettingsSection {
        visible: !panel.inSheet
        Layout.bottomMargin: Theme.spaceL
        objectName: "mirrorSection"
        title: qsTr("settings.mirroring")
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spaceXl
            ToggleSwitch {
                objectName: "mirrorHSwitch"
                text: qsTr("settings.mirrorHorizontal")
                checked: PrefsStore.mirrorH
                onToggled: { PrefsStore.mirrorH = checked; PrefsStore.saveAndApply() }
            }
            ToggleSwitch {
                objectName: "mirrorVSwitch"
                text: qsTr("settings.mirrorVertical")
                checked: PrefsStore.mirrorV
                onToggled: { PrefsStore.mirrorV = checked; PrefsStore.saveAndApply() }
            }
        }
    }
}
