import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// One entry of a cloud folder: its icon, name, and for a file its size and date. In full
// mode the entry's own actions sit at its end.
AbstractButton {
    id: row

    // The entry, from the roles of the cloud store's listing.
    required property string name
    required property real size
    required property var modified
    required property bool isFolder
    property bool compactMode: false
    property bool selected: false
    property string language: "en-US"

    signal openRequested()
    signal downloadRequested()
    signal deleteRequested()

    readonly property bool textFile: !isFolder && CloudFormat.isTextFile(name)
    readonly property bool selectable: compactMode && textFile

    objectName: "cloudFileRow_" + name
    hoverEnabled: true
    implicitHeight: (compactMode ? -8 : 0) + (isFolder ? 48 : 64)
    leftPadding: Theme.spaceL
    rightPadding: compactMode ? Theme.spaceL : Theme.spaceS
    Accessible.role: Accessible.ListItem
    Accessible.name: name

    HoverHandler {
        enabled: row.selectable
        cursorShape: Qt.PointingHandCursor
    }

    background: Rectangle {
        color: row.compactMode && row.selected ? Theme.primaryHover
             : row.selectable && row.hovered ? Theme.hover : "transparent"
        Rectangle {
            visible: row.compactMode && row.selected
            width: 3
            height: parent.height
            color: Theme.primary
        }
        // Inside the row: the rows of a list sit flush.
        FocusRing {
            control: row
            gap: -4
        }
    }

    contentItem: RowLayout {
        spacing: Theme.spaceL
        Label {
            font.family: Icons.fontFamily
            font.pixelSize: Theme.iconXxLarge
            color: row.isFolder ? Theme.folderIcon : Theme.documentIcon
            text: Icons.glyph(row.isFolder ? "folder" : "file-document")
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spaceXxs
            Label {
                objectName: "cloudFileName"
                Layout.fillWidth: true
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: row.compactMode ? Theme.fontBody : Theme.fontBodyLarge
                text: row.name
            }
            Label {
                objectName: "cloudFileDetails"
                Layout.fillWidth: true
                visible: !row.isFolder
                elide: Text.ElideRight
                color: Theme.textCaption
                font.pixelSize: Theme.fontCaption
                text: CloudFormat.formatSize(row.size) + " • " + CloudFormat.formatDate(row.modified, row.language)
            }
        }
        PlainToolButton {
            objectName: "cloudFileOpen"
            visible: !row.compactMode && row.textFile
            font.family: Icons.fontFamily
            font.pixelSize: Theme.iconLarge
            Material.foreground: Theme.success
            text: Icons.glyph("open-in-new")
            label: qsTr("common.open")
            onClicked: row.openRequested()
        }
        PlainToolButton {
            objectName: "cloudFileDownload"
            visible: !row.compactMode && !row.isFolder
            font.family: Icons.fontFamily
            font.pixelSize: Theme.iconLarge
            Material.foreground: Theme.primary
            text: Icons.glyph("download")
            label: qsTr("cloud.files.download")
            onClicked: row.downloadRequested()
        }
        PlainToolButton {
            objectName: "cloudFileDelete"
            visible: !row.compactMode
            font.family: Icons.fontFamily
            font.pixelSize: Theme.iconLarge
            Material.foreground: Theme.error
            text: Icons.glyph("delete")
            label: qsTr("common.delete")
            onClicked: row.deleteRequested()
        }
    }
}
