pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// Where the user connects, switches, deactivates and revokes the storage providers.
ColumnLayout {
    id: selector
    objectName: "cloudProviderSelector"
    spacing: Theme.spaceL

    // The selector's own busy mark; it clears when the store reports the end.
    property bool deactivating: false
    readonly property bool anyBusy: CloudStore.isConnecting || deactivating
    readonly property var active: CloudStore.activeProvider
    // The active provider's files are listed below its card while this is true.
    property bool filesShown: false
    // On the screen: the backend's provider configuration is asked for only from then on.
    property bool shown: false
    onShownChanged: if (shown) CloudStore.loadProviderConfig()
    Component.onCompleted: if (shown) CloudStore.loadProviderConfig()

    signal scriptOpened()
    // The diagnostic page of the connection is about to open in the window: owners close.
    signal leaving()

    Connections {
        target: CloudStore
        function onActiveProviderIdChanged() { selector.deactivating = false }
    }

    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Theme.textCaption
        text: qsTr("settings.cloudProvidersDescription")
    }

    SignInServiceNotice {
        Layout.fillWidth: true
    }

    Rectangle {
        objectName: "activeProviderCard"
        Layout.fillWidth: true
        visible: CloudStore.activeProviderId !== ""
        implicitHeight: activeRow.implicitHeight + 32
        radius: Theme.radiusMedium
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.16)

        RowLayout {
            id: activeRow
            anchors.fill: parent
            anchors.margins: Theme.spaceL
            spacing: Theme.spaceL
            Label {
                font.family: Icons.fontFamily
                font.pixelSize: 40
                color: Theme.primary
                text: Icons.glyph(selector.active.iconName || "")
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spaceXxs
                Label {
                    color: Theme.textCaption
                    font.pixelSize: Theme.fontCaption
                    text: qsTr("cloud.activeProvider")
                }
                Label {
                    font.pixelSize: Theme.fontTitle
                    font.weight: Font.Medium
                    text: selector.active.name || ""
                }
                Label {
                    visible: text !== ""
                    color: Theme.textCaption
                    font.pixelSize: Theme.fontCaption
                    text: selector.active.accountEmail || ""
                }
            }
            PlainButton {
                objectName: "disconnectButton"
                flat: true
                Material.foreground: Theme.error
                enabled: !selector.deactivating
                text: selector.deactivating ? "" : qsTr("cloud.disconnect")
                onClicked: {
                    selector.deactivating = true
                    CloudStore.deactivate()
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    running: selector.deactivating
                    visible: running
                }
            }
        }
    }

    CloudFilesSection {
        Layout.fillWidth: true
        shown: selector.filesShown
        onScriptOpened: selector.scriptOpened()
    }

    Rectangle {
        objectName: "browserWait"
        Layout.fillWidth: true
        visible: CloudStore.isWaitingForBrowser
        implicitHeight: waitRow.implicitHeight + 24
        radius: Theme.radiusMedium
        color: "transparent"
        border.width: 1
        border.color: Theme.info

        RowLayout {
            id: waitRow
            anchors.fill: parent
            anchors.margins: Theme.spaceM
            spacing: Theme.spaceM
            BusyIndicator {
                implicitWidth: 28
                implicitHeight: 28
                running: parent.parent.visible
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("cloud.waitingForBrowser")
            }
            PlainButton {
                objectName: "cancelSignIn"
                flat: true
                text: qsTr("common.cancel")
                onClicked: CloudStore.cancelSignIn()
            }
        }
    }

    Label {
        font.pixelSize: Theme.fontBodyLarge
        font.weight: Font.Medium
        text: qsTr("cloud.availableProviders")
    }

    // A Flow, not a GridLayout: Qt 6.4's grid keeps layout entries of delegates the
    // Repeater has already destroyed when the list changes before the grid is first shown.
    Flow {
        id: cardGrid
        Layout.fillWidth: true
        spacing: Theme.spaceL
        readonly property int columns: selector.Window.width >= 960 ? 2 : 1

        Repeater {
            model: CloudStore.providers

            // The Flow leaves out the cards it does not show: those the backend does not offer.
            delegate: CloudProviderCard {
                required property bool offered
                required providerId
                required name
                required iconName
                required connected
                required active
                required connecting
                required revoking
                required accountName
                required accountEmail
                visible: offered
                width: (cardGrid.width - (cardGrid.columns - 1) * cardGrid.spacing) / cardGrid.columns
                blocked: selector.anyBusy
                onMainClicked: {
                    if (connected && !active)
                        CloudStore.activateProvider(providerId)
                    else
                        CloudStore.connectProvider(providerId)
                }
                onRevokeClicked: {
                    revokeDialog.providerId = providerId
                    revokeDialog.providerName = name
                    revokeDialog.open()
                }
            }
        }
    }

    // Revoking signs the provider out for good: it asks first.
    CloudConfirmDialog {
        id: revokeDialog
        objectName: "revokeDialog"
        property string providerId
        property string providerName
        heading: I18nStore.fill(qsTr("cloud.revokeConfirmTitle"), {provider: providerName})
        message: I18nStore.fill(qsTr("cloud.revokeConfirm"), {provider: providerName})
        confirmLabel: qsTr("cloud.revokeAccess")
        onConfirmed: CloudStore.revoke(providerId)
    }

    Rectangle {
        id: errorAlert
        objectName: "cloudError"
        Layout.fillWidth: true
        visible: CloudStore.error !== ""
        // The alert ends the list: scroll the page to it, or a failure after "Connect" goes unseen.
        onVisibleChanged: if (visible) revealLater.restart()
        onHeightChanged: if (visible) revealLater.restart()
        onYChanged: if (visible) revealLater.restart()
        Timer {
            id: revealLater
            interval: 0
            onTriggered: errorAlert.reveal()
        }
        function reveal() {
            let item = errorAlert.parent
            while (item && !(item instanceof Flickable))
                item = item.parent
            const flickable = item as Flickable
            if (!flickable)
                return
            const bottom = errorAlert.mapToItem(flickable.contentItem, 0, errorAlert.height).y
            if (bottom > flickable.contentY + flickable.height)
                flickable.contentY = Math.min(bottom - flickable.height + 16, Math.max(0, flickable.contentHeight - flickable.height))
        }
        implicitHeight: errorRow.implicitHeight + 24
        radius: Theme.radiusMedium
        color: Qt.rgba(Theme.error.r, Theme.error.g, Theme.error.b, 0.16)

        RowLayout {
            id: errorRow
            anchors.fill: parent
            anchors.margins: Theme.spaceM
            spacing: Theme.spaceM
            Label {
                font.family: Icons.fontFamily
                font.pixelSize: Theme.iconXLarge
                color: Theme.error
                text: Icons.glyph("alert-circle")
            }
            Label {
                objectName: "cloudErrorText"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: CloudStore.error
            }
            PlainToolButton {
                font.family: Icons.fontFamily
                text: Icons.glyph("close")
                label: qsTr("common.close")
                onClicked: CloudStore.error = ""
            }
        }
    }

    // The service backend, the device's enrollment and its certificate, for when something fails.
    PlainButton {
        objectName: "cloudConnectionDetails"
        Layout.alignment: Qt.AlignLeft
        flat: true
        Material.foreground: Theme.primary
        text: qsTr("cloud.connectionDetails")
        Accessible.name: text
        onClicked: {
            selector.leaving()
            Router.navigate("/desktop-mtls-test")
        }
    }
}
