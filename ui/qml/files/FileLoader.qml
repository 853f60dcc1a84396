import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// "Import File": choose, pick or drop a script; it is imported as soon as it is read.
Dialog {
    id: dialog
    objectName: "fileLoader"

    signal fileImported(string content, string name, string handle)

    title: qsTr("fileLoader.title")

    modal: true
    // Takes the keyboard so that an unbound Escape reaches it.
    focus: true
    Overlay.modal: Rectangle { color: Theme.scrim }
    anchors.centerIn: Overlay.overlay
    width: Math.min(500, (parent ? parent.width : 500) - 32)
    padding: Theme.spaceXl
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // Drawn by hand: the Material dialog background relies on an elevation effect that the
    // software renderer (used without a GPU) leaves out.
    background: Rectangle {
        color: Theme.dialog
        radius: Theme.radiusLarge
        border.width: 1
        border.color: Theme.dialogBorder
    }

    header: RowLayout {
        spacing: Theme.spaceM
        Label {
            Layout.leftMargin: Theme.spaceXl
            Layout.topMargin: 20
            text: dialog.title
            font.pixelSize: Theme.fontTitleLarge
            font.weight: Font.Medium
        }
        Label {
            Layout.topMargin: 20
            objectName: "autoImportChip"
            text: qsTr("fileLoader.autoImportEnabled")
            font.pixelSize: Theme.fontCaption
            color: Theme.primaryLight
            padding: Theme.spaceXs
            leftPadding: 10
            rightPadding: 10
            background: Rectangle { radius: height / 2; color: Theme.primaryTint }
        }
        Item { Layout.fillWidth: true }
    }

    FileLoaderState {
        id: loader
        onFileImported: (content, name, handle) => dialog.fileImported(content, name, handle)
    }

    FileDialog {
        id: chooser
        title: qsTr("settings.selectFile")
        nameFilters: ["Markdown or text (*.md *.txt *.markdown *.MD *.TXT *.MARKDOWN)"]
        // Opened with its place kept, so that a save writes back into the same file.
        onAccepted: loader.openPicked(selectedFile)
    }

    // At least 200 px high, more when an error or the reading indicator shows.
    contentItem: Item {
        implicitWidth: column.implicitWidth
        implicitHeight: Math.max(200, column.implicitHeight)
        ColumnLayout {
            id: column
            width: parent.width
            spacing: Theme.spaceL

            PlainTextField {
                objectName: "fileField"
                Layout.fillWidth: true
                readOnly: true
                placeholderText: qsTr("settings.selectFile")
                text: loader.selectedName
                Accessible.name: qsTr("settings.selectFile")
                leftPadding: 40
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.spaceM
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: Icons.fontFamily
                    font.pixelSize: Theme.iconLarge
                    color: Theme.text
                    text: Icons.glyph("file-import")
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: chooser.open()
                }
            }

            Rectangle {
                id: dropZone
                objectName: "dropZone"
                Layout.fillWidth: true
                implicitHeight: zoneContent.implicitHeight + 64
                radius: Theme.radiusMedium
                readonly property bool highlighted: loader.dragOver || zoneHover.hovered
                color: highlighted ? Theme.primaryFaint : "transparent"
                border.width: 2
                border.color: Theme.tint(Theme.primary, highlighted ? 0.6 : 0.3)
                Behavior on color { ColorAnimation { duration: 200 } }
                Behavior on border.color { ColorAnimation { duration: 200 } }

                HoverHandler { id: zoneHover; cursorShape: Qt.PointingHandCursor }

                DropArea {
                    anchors.fill: parent
                    keys: ["text/uri-list"]
                    onEntered: (drag) => {
                        drag.accept(Qt.CopyAction)
                        loader.dragOver = true
                    }
                    onExited: loader.dragOver = false
                    onDropped: (drop) => {
                        loader.dragOver = false
                        if (drop.hasUrls) {
                            drop.accept(Qt.CopyAction)
                            loader.processFiles(drop.urls)
                        }
                    }
                }

                ColumnLayout {
                    id: zoneContent
                    anchors.centerIn: parent
                    width: parent.width - 64
                    spacing: Theme.spaceS
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        font.family: Icons.fontFamily
                        font.pixelSize: 48
                        color: Theme.primary
                        text: Icons.glyph("cloud-upload")
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr("fileLoader.dropZone")
                        font.pixelSize: Theme.fontBodyLarge
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.StyledText
                        font.pixelSize: Theme.fontSecondary
                        opacity: 0.85
                        text: qsTr("fileLoader.supportedFormats") + " • <font color=\"" + Theme.primary + "\">"
                              + qsTr("fileLoader.autoImportNote") + "</font>"
                        // The colour is for the eye only.
                        Accessible.name: qsTr("fileLoader.supportedFormats") + " • " + qsTr("fileLoader.autoImportNote")
                    }
                    PlainButton {
                        objectName: "browseFiles"
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTr("fileLoader.browseFiles")
                        flat: true
                        Material.foreground: Theme.primary
                        onClicked: chooser.open()
                    }
                }
            }

            RowLayout {
                visible: loader.loading
                spacing: Theme.spaceM
                BusyIndicator { running: loader.loading; implicitWidth: 32; implicitHeight: 32 }
                Label { text: qsTr("fileLoader.readingFile") }
            }

            Rectangle {
                objectName: "fileError"
                visible: loader.error !== ""
                Layout.fillWidth: true
                implicitHeight: errorRow.implicitHeight + 16
                radius: Theme.radiusSmall
                color: "transparent"
                border.width: 1
                border.color: Theme.error
                RowLayout {
                    id: errorRow
                    anchors.fill: parent
                    anchors.margins: Theme.spaceS
                    Label {
                        objectName: "fileErrorText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: Theme.error
                        text: loader.error
                    }
                    PlainToolButton {
                        font.family: Icons.fontFamily
                        text: Icons.glyph("close")
                        label: qsTr("common.close")
                        onClicked: loader.error = ""
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        background: Item {}
        PlainButton {
            objectName: "cancelImport"
            text: qsTr("common.cancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
        }
    }
}
