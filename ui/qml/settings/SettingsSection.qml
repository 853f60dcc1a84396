import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A small heading over the controls of one section of a settings panel.
ColumnLayout {
    property string title
    Layout.fillWidth: true
    spacing: 8
    Label {
        text: parent.title
        font.pixelSize: 14
        font.weight: Font.Medium
        opacity: 0.9
    }
}
