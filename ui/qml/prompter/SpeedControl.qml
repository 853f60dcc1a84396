import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vellumora
import Vellumora.Core

// The speed, in the unit it is set in, between a decrease and an increase button.
Rectangle {
    id: control

    property real speed
    property real min
    property real max
    property real step: 5
    property string unit: "px/s"
    signal change(real delta)

    readonly property real viewportWidth: Window.window ? Window.window.width : 1024
    readonly property bool medium: viewportWidth >= 600 && viewportWidth <= 1263
    readonly property string shownSpeed: Math.round(speed) + " " + unit

    implicitWidth: 140
    implicitHeight: 44
    radius: Theme.radiusLarge
    color: Theme.control

    component StepButton: AbstractButton {
        id: stepButton
        property string iconName
        property string label
        // The current speed: read out with the button, and again as a press changes it.
        property string speedText
        implicitWidth: 32
        implicitHeight: 32
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.description: speedText
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: label
        ToolTip.delay: 500
        background: Rectangle {
            radius: 6
            color: stepButton.pressed ? Theme.primaryPressed : stepButton.hovered ? Theme.primaryHover : "transparent"
            border.width: 1
            border.color: Theme.primary
            FocusRing {
                control: stepButton
                shapeRadius: parent.radius
            }
        }
        contentItem: Text {
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: Icons.fontFamily
            font.pixelSize: Theme.iconLarge
            color: Theme.primary
            text: Icons.glyph(stepButton.iconName)
        }
    }

    Row {
        anchors.centerIn: parent
        spacing: control.medium ? 6 : Theme.spaceXs

        StepButton {
            objectName: "speedDown"
            iconName: "chevron-down"
            anchors.verticalCenter: parent.verticalCenter
            label: qsTr("toolbar.speedDown")
            speedText: control.shownSpeed
            onClicked: if (control.speed > control.min) control.change(-control.step)
        }

        Column {
            objectName: "speedReadout"
            width: 40
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: control.shownSpeed
            Text {
                objectName: "speedValue"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                font.pixelSize: Theme.fontCaption
                color: Theme.text
                text: Math.round(control.speed)
            }
            Text {
                objectName: "speedUnit"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 11
                color: Theme.text
                opacity: 0.8
                text: control.unit
            }
        }

        StepButton {
            objectName: "speedUp"
            iconName: "chevron-up"
            anchors.verticalCenter: parent.verticalCenter
            label: qsTr("toolbar.speedUp")
            speedText: control.shownSpeed
            onClicked: if (control.speed < control.max) control.change(control.step)
        }
    }
}
