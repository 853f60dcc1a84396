import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// Where the user names their own sign-in service: its address, its API key (shown as dots
// and kept sealed) and the authority its certificate comes from. An environment variable
// that is set wins, and the section says so beside the field it replaces.
Rectangle {
    id: section
    objectName: "signInServiceSection"

    // The page's diagnostic check, run by "Test connection".
    signal testRequested()
    property bool testing: false

    // The refusal of the last save, as a catalogue key; empty when it was saved.
    property string refusal: ""

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 32
    radius: Theme.radiusLarge
    color: Theme.panel
    border.width: 1
    border.color: Theme.outline

    component Field: ColumnLayout {
        id: fieldBox
        property alias label: caption.text
        property alias text: input.text
        property alias echoMode: input.echoMode
        property alias hints: input.inputMethodHints
        property alias placeholder: input.placeholderText
        property string variable
        property bool overridden: false
        Layout.fillWidth: true
        spacing: Theme.spaceXxs
        Label {
            id: caption
            color: Theme.textCaption
            font.pixelSize: Theme.fontCaption
        }
        TextField {
            id: input
            objectName: fieldBox.objectName + "Input"
            Layout.fillWidth: true
            color: Theme.text
            placeholderTextColor: Theme.textCaption
            selectByMouse: true
            Accessible.name: caption.text
        }
        Label {
            objectName: fieldBox.objectName + "Overridden"
            Layout.fillWidth: true
            visible: fieldBox.overridden
            wrapMode: Text.Wrap
            color: Theme.warning
            font.pixelSize: Theme.fontCaption
            text: I18nStore.fill(qsTr("cloud.signInService.overridden"), {variable: fieldBox.variable})
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.spaceL
        spacing: Theme.spaceM

        Label {
            font.pixelSize: Theme.fontBodyLarge
            font.weight: Font.Medium
            text: qsTr("cloud.signInService.title")
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.textCaption
            text: qsTr("cloud.signInService.intro")
        }

        Field {
            id: addressField
            objectName: "signInServiceAddress"
            label: qsTr("cloud.signInService.address")
            placeholder: "https://prompter.example.org:8443"
            text: SignInService.address
            variable: "VELLUMORA_BACKEND_URL"
            overridden: SignInService.addressOverridden
            hints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
        }
        Field {
            id: keyField
            objectName: "signInServiceKey"
            label: qsTr("cloud.signInService.key")
            // A saved key is never shown: only that there is one.
            placeholder: SignInService.hasKey ? "••••••••••••••••" : qsTr("cloud.signInService.noKey")
            variable: "VELLUMORA_BACKEND_API_KEY"
            overridden: SignInService.keyOverridden
            echoMode: TextInput.Password
            hints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        }
        Field {
            id: authorityField
            objectName: "signInServiceAuthority"
            label: qsTr("cloud.signInService.authority")
            placeholder: "/srv/vellumora/ca.pem"
            text: SignInService.authorityFile
            variable: "VELLUMORA_BACKEND_CA_FILE"
            overridden: SignInService.authorityOverridden
        }

        Label {
            objectName: "signInServiceStatus"
            Layout.fillWidth: true
            visible: text !== ""
            wrapMode: Text.Wrap
            color: section.refusal !== "" ? Theme.error : Theme.textCaption
            text: section.refusal !== "" ? qsTr(section.refusal)
                  : SignInService.savedSinceStart ? qsTr("cloud.signInService.nextStart") : ""
        }

        Flow {
            Layout.fillWidth: true
            spacing: Theme.spaceS
            PlainButton {
                objectName: "signInServiceSave"
                highlighted: true
                text: qsTr("cloud.signInService.save")
                Accessible.name: text
                onClicked: {
                    section.refusal = SignInService.save(addressField.text, keyField.text, authorityField.text)
                    if (section.refusal === "")
                        keyField.text = ""
                }
            }
            PlainButton {
                objectName: "signInServiceForgetKey"
                visible: SignInService.hasKey
                text: qsTr("cloud.signInService.forgetKey")
                Accessible.name: text
                onClicked: section.refusal = SignInService.forgetKey()
            }
            PlainButton {
                objectName: "signInServiceTest"
                enabled: !section.testing
                text: qsTr("cloud.signInService.test")
                Accessible.name: text
                onClicked: section.testRequested()
            }
        }
    }
}
