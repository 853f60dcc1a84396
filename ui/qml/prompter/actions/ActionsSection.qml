import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora

// A titled block of action buttons in three equal columns.
ColumnLayout {
    id: section
    property string title
    property int widthClass: 2
    default property alias buttons: grid.data

    spacing: 16
    Layout.fillWidth: true
    Layout.bottomMargin: 24

    Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: section.title.toUpperCase()
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.letterSpacing: 1
        color: Theme.textOverline
    }
    GridLayout {
        id: grid
        Layout.fillWidth: true
        columns: 3
        columnSpacing: [8, 12, 16][section.widthClass]
        rowSpacing: 12
    }
}
