import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora

// A small heading over the controls of one section of a settings panel.
ColumnLayout {
    property string title
    Layout.fillWidth: true
    spacing: Theme.spaceS
    Label {
        text: parent.title
        font.pixelSize: Theme.fontBody
        font.weight: Font.Medium
        opacity: 0.9
    }
}
