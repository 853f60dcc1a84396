import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vellumora

// A colour swatch that opens the platform's colour picker.
ColumnLayout {
    id: field
    property string label
    property string value
    signal picked(string color)
    spacing: Theme.spaceXs

    Label { text: field.label; font.pixelSize: Theme.fontCaption; opacity: 0.8 }
    PlainButton {
        objectName: "colorButton"
        implicitWidth: 140
        Accessible.name: field.label
        Accessible.description: field.value
        contentItem: RowLayout {
            spacing: Theme.spaceS
            Rectangle { width: 24; height: 24; radius: Theme.radiusSmall; color: field.value; border.width: 1; border.color: Theme.swatchOutline }
            Label { text: field.value; font.family: "monospace" }
        }
        onClicked: picker.open()
    }
    ColorDialog {
        id: picker
        selectedColor: field.value
        // Stored as "#" and six hexadecimal digits, whatever the picker offers.
        onAccepted: field.picked(selectedColor.toString().length === 9
                                 ? "#" + selectedColor.toString().slice(3) : selectedColor.toString())
    }
}
