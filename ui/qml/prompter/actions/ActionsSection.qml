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

    spacing: Theme.spaceL
    Layout.fillWidth: true
    Layout.bottomMargin: Theme.spaceXl

    Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: section.title.toUpperCase()
        font.pixelSize: Theme.fontSecondary
        font.weight: Font.DemiBold
        font.letterSpacing: 1
        color: Theme.textOverline
    }
    GridLayout {
        id: grid
        Layout.fillWidth: true
        columns: 3
        columnSpacing: [Theme.spaceS, Theme.spaceM, Theme.spaceL][section.widthClass]
        rowSpacing: Theme.spaceM
    }
}
