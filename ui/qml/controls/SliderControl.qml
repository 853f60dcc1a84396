import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vellumora

// A labelled slider with an optional number field. valueUpdated follows every movement;
// change comes once, when a drag ends or the field commits, which is when owners save.
// Narrow, the label moves above the slider so that the slider keeps a usable length.
GridLayout {
    id: control

    property real modelValue
    property string label
    property real min: 0
    property real max: 100
    property real step: 1
    property var thumbLabel: "always"
    property string suffix
    property bool showInput: false
    property string inputSuffix
    // Shown under an edited number that was not taken.
    property string rangeHint
    // The value as the row shows it at its end, for a slider without a number field whose
    // bubble is not always shown; empty: none.
    property string valueText

    signal valueUpdated(real value)
    signal change()

    readonly property bool compact: width < 400
    // The nearest area that scrolls this control: the bubble shows only while the handle is
    // inside it, or it would float there without its slider.
    property Flickable scrollArea: null
    Component.onCompleted: {
        for (let item = parent; item; item = item.parent) {
            if (item instanceof Flickable) {
                scrollArea = item
                break
            }
        }
    }
    readonly property bool handleInView: {
        if (!scrollArea)
            return true
        // Dependencies: the positions below change with these.
        scrollArea.contentY; scrollArea.height; control.y; control.height
        const top = slider.handle.mapToItem(scrollArea, 0, -28).y
        const bottom = slider.handle.mapToItem(scrollArea, 0, slider.handle.height).y
        return top >= 0 && bottom <= scrollArea.height
    }
    // A value set from elsewhere (a dragged band) is shown in the slider's own steps.
    function stepped(value) {
        const decimals = control.step >= 1 ? 0 : Math.min(2, Math.ceil(-Math.log10(control.step) - 1e-9))
        return Number(value.toFixed(decimals)).toString()
    }
    columns: compact ? 2 : 3
    columnSpacing: Theme.spaceM
    // Room for a bubble that is always shown, clear of the label above.
    rowSpacing: compact && thumbLabel === "always" ? 26 : 0

    Label {
        Layout.columnSpan: control.compact ? 2 : 1
        text: control.label
        visible: text !== ""
    }

    Slider {
        id: slider
        objectName: "slider"
        Layout.fillWidth: true
        from: control.min
        to: control.max
        stepSize: control.step
        Material.accent: Theme.primary
        snapMode: Slider.SnapAlways
        value: control.modelValue
        Accessible.name: control.label
        onMoved: control.valueUpdated(value)
        onPressedChanged: if (!pressed) control.change()

        // Material's handle without its ripple, which the software renderer paints in the
        // window's corner.
        handle: Item {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + (slider.availableHeight - height) / 2
            implicitWidth: 13
            implicitHeight: 13
            Rectangle {
                anchors.centerIn: parent
                width: 26
                height: 26
                radius: width / 2
                visible: slider.enabled && (slider.pressed || slider.hovered || slider.visualFocus)
                color: slider.Material.highlightedRippleColor
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                scale: slider.pressed ? 1.5 : 1
                color: slider.enabled ? slider.Material.accentColor : slider.Material.sliderDisabledColor
                Behavior on scale { NumberAnimation { duration: 250 } }
            }
            FocusRing {
                control: slider
                shapeRadius: width / 2
                gap: 5
            }
        }

        // Drawn in the scene, not as a popup, so that it also shows inside other popups.
        Rectangle {
            objectName: "valueBubble"
            parent: slider.handle
            visible: control.handleInView
                     && (control.thumbLabel === "always" || (control.thumbLabel === true && (slider.pressed || slider.activeFocus)))
            width: bubbleText.implicitWidth + 12
            height: 24
            radius: Theme.radiusSmall
            x: (parent.width - width) / 2
            y: -height - 4
            color: Theme.primary
            Label {
                id: bubbleText
                anchors.centerIn: parent
                font.pixelSize: Theme.fontCaption
                color: Theme.textOnFill
                text: control.stepped(slider.value)
            }
        }
    }

    Label {
        objectName: "valueLabel"
        visible: control.valueText !== "" && !control.showInput && control.thumbLabel !== "always"
        // Room for the widest value, so the slider does not move as the value changes.
        Layout.minimumWidth: 56
        horizontalAlignment: Text.AlignRight
        text: control.valueText
        Accessible.ignored: true
    }

    PlainTextField {
        id: input
        objectName: "numberField"
        visible: control.showInput
        Layout.preferredWidth: 80
        horizontalAlignment: Text.AlignRight
        rightPadding: unit.implicitWidth + Theme.spaceS
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        Accessible.name: control.label
        readonly property string shownValue: Number(control.modelValue.toFixed(2)).toString()
        text: shownValue
        onTextEdited: {
            const value = Number(text)
            if (text !== "" && !isNaN(value))
                control.valueUpdated(value)
        }
        onEditingFinished: {
            control.change()
            // Whatever the owner kept is what the field shows again.
            rejected.visible = text !== shownValue && control.rangeHint !== ""
            text = Qt.binding(() => shownValue)
        }
        ToolTip {
            id: rejected
            timeout: 3000
            text: control.rangeHint
        }

        Label {
            id: unit
            anchors.right: parent.right
            anchors.rightMargin: Theme.spaceXs
            anchors.verticalCenter: parent.verticalCenter
            opacity: 0.7
            text: control.inputSuffix !== "" ? control.inputSuffix : control.suffix
        }
    }
}
