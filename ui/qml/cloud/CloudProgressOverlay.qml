import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora

// A download or upload in progress over whatever it covers; it takes every click and
// cannot be dismissed.
Rectangle {
    id: overlay
    objectName: "cloudProgressOverlay"

    readonly property bool busy: CloudStore.isDownloading || CloudStore.isUploading

    visible: busy
    color: Theme.scrim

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
            text: CloudStore.isDownloading ? qsTr("cloud.files.downloading") : qsTr("cloud.files.uploading")
        }
    }
}
