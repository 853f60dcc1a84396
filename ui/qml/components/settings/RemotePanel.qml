import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// What may drive the program from outside, and where each listener is reachable. Every
// listener is off until switched on here.
ColumnLayout {
    objectName: "remotePanel"
    spacing: 24

    SettingsSection {
        objectName: "remoteSection"
        Layout.topMargin: 16
        title: qsTr("settings.remoteControl")
        ToggleSwitch {
            objectName: "localControlSwitch"
            Layout.fillWidth: true
            text: qsTr("settings.localControl")
            checked: PresenterPrefs.localControl
            onToggled: PresenterPrefs.localControl = checked
        }
        Label {
            objectName: "localControlStatus"
            Layout.fillWidth: true
            // Always in the layout: the panels' stack does not grow when a line appears.
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: LocalControl.error !== "" && !LocalControl.running ? Theme.error : Theme.textCaption
            text: LocalControl.running
                  ? I18nStore.fill(qsTr("settings.localControlListening"), {address: LocalControl.address, file: LocalControl.tokenFile})
                  : PresenterPrefs.localControl && LocalControl.error !== ""
                    ? I18nStore.fill(qsTr("settings.localControlFailed"), {error: LocalControl.error}) : ""
        }
        ToggleSwitch {
            objectName: "oscSwitch"
            Layout.fillWidth: true
            text: qsTr("settings.osc")
            checked: PresenterPrefs.osc
            onToggled: PresenterPrefs.osc = checked
        }
        DropDownList {
            objectName: "oscAddressList"
            Layout.fillWidth: true
            model: OscListener.interfaces
            currentIndex: {
                for (let i = 0; i < OscListener.interfaces.length; ++i)
                    if (OscListener.interfaces[i] === PresenterPrefs.oscAddress) return i
                return -1
            }
            onActivated: PresenterPrefs.oscAddress = currentText
        }
        Label {
            objectName: "oscStatus"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: OscListener.error !== "" && !OscListener.running ? Theme.error : Theme.textCaption
            text: OscListener.running
                  ? I18nStore.fill(qsTr("settings.oscListening"), {address: OscListener.address})
                  : PresenterPrefs.osc && OscListener.error !== ""
                    ? I18nStore.fill(qsTr("settings.localControlFailed"), {error: OscListener.error}) : ""
        }
    }
    MidiSection { Layout.fillWidth: true }
}
