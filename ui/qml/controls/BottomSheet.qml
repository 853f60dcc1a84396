import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Vellumora

// A modal card that slides up from the bottom of the window, above everything on the page,
// with a handle strip on top that toggles `maximized`. Owners set the height and put their
// content in it; it fills the card below the strip. A bare dialog rather than a popup: its
// title names it to screen readers, and nothing of a dialog's header or buttons is drawn.
T.Dialog {
    id: sheet

    property bool maximized: false
    // An upward shadow above the card, drawn as a gradient: the software renderer has no blur.
    property bool shadow: false
    property string handleName: "sheetHandle"
    // The handle bar's opacity at rest and under the pointer; whether the strip lights up too.
    property real handleOpacity: 0.4
    property real handleHoverOpacity: 0.4
    property bool handleStripLights: true
    default property alias content: body.data

    readonly property real viewportWidth: parent ? parent.width : 1024
    readonly property real viewportHeight: parent ? parent.height : 768
    // The slide of the enter and exit transitions, kept apart from the placement.
    property real slide: 0

    parent: Overlay.overlay
    modal: true
    // Takes the keyboard so that an unbound Escape reaches it.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    z: 10000
    padding: 0
    x: 0
    width: viewportWidth
    y: viewportHeight - height
    Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

    enter: Transition { NumberAnimation { property: "slide"; from: sheet.height; to: 0; duration: 250; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "slide"; from: 0; to: sheet.height; duration: 200; easing.type: Easing.InCubic } }

    Overlay.modal: Rectangle { color: Theme.scrim }

    background: Item {
        transform: Translate { y: sheet.slide }
        Rectangle {
            visible: sheet.shadow
            width: parent.width
            height: 20
            y: -height
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Theme.tint(Theme.shadow, 0.5) }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.panel
            Rectangle { width: parent.width; height: parent.radius; anchors.bottom: parent.bottom; color: parent.color }
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        transform: Translate { y: sheet.slide }

        AbstractButton {
            id: handle
            objectName: sheet.handleName
            Layout.fillWidth: true
            implicitHeight: 24
            hoverEnabled: true
            Accessible.name: sheet.maximized ? qsTr("toolbar.minimize") : qsTr("toolbar.expand")
            onClicked: sheet.maximized = !sheet.maximized
            background: Item {
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    visible: sheet.handleStripLights
                    color: handle.pressed ? Theme.pressed : handle.hovered ? Theme.hover : "transparent"
                }
                FocusRing {
                    control: handle
                    shapeRadius: 16
                    gap: -4
                }
            }
            contentItem: Item {
                Rectangle {
                    x: (parent.width - width) / 2
                    y: 12
                    width: 40
                    height: 4
                    radius: 2
                    color: Theme.tint(Theme.text, handle.hovered ? sheet.handleHoverOpacity : sheet.handleOpacity)
                }
            }
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
