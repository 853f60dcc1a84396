import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// The key bindings of all actions, for the settings views.
ColumnLayout {
    id: section
    spacing: Theme.spaceM

    Label {
        text: qsTr("hotkeys.title")
        font.pixelSize: Theme.fontTitle
        font.weight: Font.Medium
    }
    Label {
        objectName: "hotkeysHelp"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Theme.textCaption
        font.pixelSize: Theme.fontSecondary
        text: qsTr("hotkeys.keyboardHelp")
    }

    BindingSection {
        resetName: "resetHotkeys"
        resetText: qsTr("hotkeys.resetToDefaults")
        onReset: {
            PrefsStore.resetHotkeys()
            PresenterPrefs.resetHotkeys()
        }

        Repeater {
            model: BindingRowModel { entries: PrefsStore.customHotkeys }
            delegate: HotkeyControl {
                onChange: (action, definition) => PrefsStore.updateHotkey(action, definition)
            }
        }
        // The presenter's actions, unbound until chosen, kept in their own record.
        Repeater {
            model: BindingRowModel { entries: PresenterPrefs.sectionHotkeys }
            delegate: HotkeyControl {
                onChange: (action, definition) => PresenterPrefs.updateHotkey(action, definition)
            }
        }
    }
}
