import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora

// A number with a unit. Typing is free; only a value inside lowest..highest is committed,
// anything else goes back to the last good value and the range is shown.
ColumnLayout {
    id: field
    property string label
    property string suffix
    property real value
    property real lowest
    property real highest
    signal committed(real value)
    spacing: Theme.spaceXs

    Label { text: field.label; font.pixelSize: Theme.fontCaption; opacity: 0.8 }
    PlainTextField {
        id: input
        objectName: "numberInput"
        implicitWidth: 140
        rightPadding: unit.implicitWidth + Theme.spaceM
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        Accessible.name: field.label
        readonly property string shownValue: String(field.value)
        text: shownValue
        onEditingFinished: {
            const typed = Number(text)
            if (text.trim() !== "" && !isNaN(typed) && typed >= field.lowest && typed <= field.highest) {
                if (typed !== field.value)
                    field.committed(typed)
                hint.visible = false
            } else {
                hint.visible = true
            }
            text = Qt.binding(() => shownValue)
        }
        Label {
            id: unit
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            opacity: 0.7
            text: field.suffix
        }
    }
    Label {
        id: hint
        objectName: "rangeHint"
        visible: false
        font.pixelSize: Theme.fontCaption
        color: Theme.warning
        text: field.lowest + " – " + field.highest + " " + field.suffix
    }
}
