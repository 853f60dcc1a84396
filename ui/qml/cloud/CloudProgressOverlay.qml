import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// A download or upload in progress over whatever it covers; it takes every click and
// cannot be dismissed. An upload shows how much has gone and can be cancelled: the editor
// then keeps its text as a local draft.
Rectangle {
    id: overlay
    objectName: "cloudProgressOverlay"

    readonly property bool busy: CloudStore.isDownloading || CloudStore.isUploading
    readonly property bool uploading: !CloudStore.isDownloading && CloudStore.isUploading
    readonly property bool measured: uploading && CloudStore.uploadProgress >= 0

    visible: busy
    color: Theme.scrim

    // The keyboard comes here while the overlay shows, so that Tab reaches Cancel.
    onUploadingChanged: if (uploading) cancelButton.forceActiveFocus(Qt.TabFocusReason)

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: Theme.spaceL
        Spinner {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 64
            implicitHeight: 64
        }
        Label {
            objectName: "cloudProgressText"
            Layout.alignment: Qt.AlignHCenter
            color: Theme.text
            font.pixelSize: Theme.fontBodyLarge
            text: CloudStore.isDownloading ? qsTr("cloud.files.downloading")
                  : overlay.measured ? I18nStore.fill(qsTr("cloud.files.uploadingPercent"),
                                                      {percent: Math.round(CloudStore.uploadProgress * 100)})
                  : qsTr("cloud.files.uploading")
        }
        ProgressBar {
            objectName: "cloudUploadProgress"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 240
            visible: overlay.uploading
            indeterminate: !overlay.measured
            value: overlay.measured ? CloudStore.uploadProgress : 0
        }
        PlainButton {
            id: cancelButton
            objectName: "cloudUploadCancel"
            Layout.alignment: Qt.AlignHCenter
            visible: overlay.uploading
            flat: true
            text: qsTr("common.cancel")
            Accessible.name: text
            onClicked: CloudStore.cancelUpload()
        }
    }
}
