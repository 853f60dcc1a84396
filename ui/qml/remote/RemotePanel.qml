import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// What may drive the program from outside, and where each listener is reachable. Every
// listener is off until switched on here.
ColumnLayout {
    objectName: "remotePanel"
    spacing: Theme.spaceXl

    SettingsSection {
        objectName: "phoneRemoteSection"
        Layout.topMargin: Theme.spaceL
        title: qsTr("settings.phoneRemote")
        property string forgetError: ""
        ToggleSwitch {
            objectName: "phoneRemoteSwitch"
            Layout.fillWidth: true
            text: qsTr("settings.phoneRemoteSwitch")
            checked: PresenterPrefs.phoneRemote
            onToggled: PresenterPrefs.phoneRemote = checked
        }
        DropDownList {
            objectName: "phoneRemoteAddressList"
            label: qsTr("settings.phoneRemoteAddressList")
            Layout.fillWidth: true
            model: PhoneRemote.interfaces
            // Without a choice the remote serves on this computer's first network address.
            currentIndex: {
                const chosen = PresenterPrefs.phoneRemoteAddress !== "" ? PresenterPrefs.phoneRemoteAddress
                                                                        : PhoneRemote.interfaces[Math.min(1, PhoneRemote.interfaces.length - 1)]
                return PhoneRemote.interfaces.indexOf(chosen)
            }
            onActivated: PresenterPrefs.phoneRemoteAddress = currentText
        }
        // One column: wrapped texts beside the code would overlap at narrow widths.
        Label {
            objectName: "phoneRemoteAddress"
            Layout.fillWidth: true
            visible: PhoneRemote.reachableFromPhones
            wrapMode: Text.Wrap
            text: I18nStore.fill(qsTr("settings.phoneRemoteOpen"), {address: PhoneRemote.address})
        }
        // On the loopback address no phone gets through: say so, and offer the addresses that do.
        Label {
            objectName: "phoneRemoteLoopback"
            Layout.fillWidth: true
            visible: PhoneRemote.running && !PhoneRemote.reachableFromPhones
            wrapMode: Text.Wrap
            color: Theme.warning
            text: PhoneRemote.networkAddresses.length > 0 ? qsTr("settings.phoneRemoteLoopback") : qsTr("settings.phoneRemoteNoNetwork")
        }
        Flow {
            objectName: "phoneRemoteNetworkChoices"
            Layout.fillWidth: true
            visible: PhoneRemote.running && !PhoneRemote.reachableFromPhones && PhoneRemote.networkAddresses.length > 0
            spacing: Theme.spaceS
            Repeater {
                model: PhoneRemote.networkAddresses
                IconTextButton {
                    required property string modelData
                    objectName: "phoneRemoteUse_" + modelData
                    iconName: "lan-connect"
                    outline: Theme.outline
                    text: I18nStore.fill(qsTr("settings.phoneRemoteUseAddress"), {address: modelData})
                    onClicked: PresenterPrefs.phoneRemoteAddress = modelData
                }
            }
        }
        Label {
            objectName: "phonePairingCode"
            Layout.fillWidth: true
            visible: PhoneRemote.running
            font.pixelSize: Theme.fontTitleLarge
            font.weight: Font.Medium
            text: I18nStore.fill(qsTr("settings.phonePairingCode"), {code: PhoneRemote.pairingCode})
        }
        Label {
            objectName: "phonePaired"
            Layout.fillWidth: true
            visible: PhoneRemote.running
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSecondary
            color: Theme.textCaption
            text: I18nStore.fill(qsTr("settings.phonePaired"), {paired: PhoneRemote.pairedCount, connected: PhoneRemote.connectedCount})
        }
        Image {
            objectName: "phoneRemoteQr"
            Layout.preferredWidth: 148
            Layout.preferredHeight: 148
            visible: PhoneRemote.reachableFromPhones
            sourceSize.width: 148
            sourceSize.height: 148
            smooth: false
            fillMode: Image.PreserveAspectFit
            source: PhoneRemote.reachableFromPhones ? "image://qr/" + encodeURIComponent(PhoneRemote.address) : ""
        }
        Label {
            objectName: "phoneRemoteStatus"
            Layout.fillWidth: true
            visible: text !== ""
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSecondary
            color: Theme.error
            text: PresenterPrefs.phoneRemote && !PhoneRemote.running && PhoneRemote.error !== ""
                  ? I18nStore.fill(qsTr("settings.localControlFailed"), {error: PhoneRemote.error}) : parent.forgetError
        }
        ToggleSwitch {
            objectName: "phoneShowsScriptSwitch"
            Layout.fillWidth: true
            text: qsTr("settings.phoneShowsScript")
            checked: PresenterPrefs.phoneShowsScript
            onToggled: PresenterPrefs.phoneShowsScript = checked
        }
        IconTextButton {
            objectName: "phoneForget"
            iconName: "cellphone-remove"
            text: qsTr("settings.phoneForget")
            enabled: PhoneRemote.pairedCount > 0
            onClicked: parent.forgetError = PhoneRemote.forgetPairedDevices() ? "" : qsTr("settings.phoneForgetFailed")
        }
    }
    SettingsSection {
        objectName: "remoteSection"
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
            font.pixelSize: Theme.fontSecondary
            color: LocalControl.error !== "" && !LocalControl.running ? Theme.error : Theme.textCaption
            text: LocalControl.running
                  ? I18nStore.fill(qsTr("settings.localControlListening"), {address: LocalControl.address + ", " + LocalControl.socketAddress, file: LocalControl.tokenFile})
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
            label: qsTr("settings.oscAddressList")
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
            font.pixelSize: Theme.fontSecondary
            color: OscListener.error !== "" && !OscListener.running ? Theme.error : Theme.textCaption
            text: OscListener.running
                  ? I18nStore.fill(qsTr("settings.oscListening"), {address: OscListener.address})
                  : PresenterPrefs.osc && OscListener.error !== ""
                    ? I18nStore.fill(qsTr("settings.localControlFailed"), {error: OscListener.error}) : ""
        }
    }
    MidiSection { Layout.fillWidth: true }
}
