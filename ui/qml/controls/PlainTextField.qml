import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora

// Material's text field with a placeholder and an underline that stand out from the dialogs
// behind them (4.5:1 and 3:1): Material's own hint colour reaches neither there.
TextField {
    id: control

    placeholderTextColor: Theme.placeholder

    background: Rectangle {
        objectName: "fieldUnderline"
        y: control.height - height - control.bottomPadding + 8
        implicitWidth: 120
        height: control.activeFocus || (control.enabled && control.hovered) ? 2 : 1
        color: control.activeFocus ? control.Material.accentColor
             : control.enabled && control.hovered ? control.Material.primaryTextColor : Theme.controlEdge
    }
}
