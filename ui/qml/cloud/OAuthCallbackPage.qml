import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// Where a provider's redirect lands when it reaches the UI layer itself: a card on the
// sign-in gradient that says how the sign-in ended and leads back to the application.
Item {
    id: page
    objectName: "oauthCallbackPage"

    readonly property int status: OAuthCallbackController.status

    Component.onCompleted: OAuthCallbackController.start(Router.currentQuery)
    Component.onDestruction: OAuthCallbackController.leave()

    // A vertical gradient turned by 45 degrees runs at 135 degrees; this square covers the
    // page exactly along and across that direction.
    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            readonly property real side: (page.width + page.height) * Math.SQRT1_2
            width: side
            height: side
            anchors.centerIn: parent
            rotation: -45
            gradient: Gradient {
                GradientStop { position: 0; color: "#667eea" }
                GradientStop { position: 1; color: "#764ba2" }
            }
        }
    }

    Pane {
        id: card
        objectName: "oauthCallbackCard"
        anchors.centerIn: parent
        width: Math.min(500, page.width - 32)
        padding: Theme.spaceXxl
        background: Rectangle {
            radius: Theme.radiusLarge
            color: Theme.dialog
        }

        ColumnLayout {
            width: parent.width
            spacing: Theme.spaceL

            BusyIndicator {
                objectName: "oauthProcessingSpinner"
                visible: page.status === OAuthCallbackController.Processing
                running: visible
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                Material.accent: Theme.primary
            }
            Label {
                objectName: "oauthStatusIcon"
                visible: page.status !== OAuthCallbackController.Processing
                Layout.alignment: Qt.AlignHCenter
                font.family: Icons.fontFamily
                font.pixelSize: 64
                color: page.status === OAuthCallbackController.Success ? Theme.success : Theme.error
                text: Icons.glyph(page.status === OAuthCallbackController.Success ? "check-circle" : "alert-circle")
            }
            Label {
                objectName: "oauthHeading"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: Theme.fontHeadlineLarge
                font.weight: Font.Medium
                text: page.status === OAuthCallbackController.Success ? qsTr("cloud.oauth.successTitle")
                    : page.status === OAuthCallbackController.Error ? qsTr("cloud.oauth.errorTitle")
                    : qsTr("cloud.oauth.connecting")
            }
            Label {
                objectName: "oauthMessage"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.textCaption
                font.pixelSize: Theme.fontBodyLarge
                text: page.status === OAuthCallbackController.Success ? qsTr("cloud.oauth.successMessage")
                    : page.status === OAuthCallbackController.Error ? OAuthCallbackController.errorText
                    : qsTr("cloud.oauth.processing")
            }
            PlainButton {
                objectName: "oauthContinueButton"
                visible: page.status === OAuthCallbackController.Success
                Layout.alignment: Qt.AlignHCenter
                highlighted: true
                Material.accent: Theme.primary
                text: qsTr("cloud.oauth.continueButton")
                onClicked: OAuthCallbackController.returnToApp()
            }
            PlainButton {
                id: retryButton
                objectName: "oauthRetryButton"
                visible: page.status === OAuthCallbackController.Error
                Layout.alignment: Qt.AlignHCenter
                flat: true
                highlighted: true
                Material.accent: Theme.primary
                background: Rectangle {
                    implicitWidth: 64
                    implicitHeight: retryButton.Material.buttonHeight
                    radius: Theme.radiusXSmall
                    color: retryButton.down || retryButton.hovered ? Theme.primaryHover : "transparent"
                    border.width: 1
                    border.color: Theme.primary
                }
                text: qsTr("cloud.oauth.retryButton")
                onClicked: OAuthCallbackController.retry()
            }
            PlainButton {
                objectName: "oauthBackButton"
                visible: page.status === OAuthCallbackController.Error
                Layout.alignment: Qt.AlignHCenter
                flat: true
                Material.foreground: Theme.textCaption
                text: qsTr("cloud.oauth.backButton")
                onClicked: OAuthCallbackController.returnToApp()
            }
        }
    }
}
