import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora

// The sheet that slides up from the bottom: the commands that do not fit on the toolbar,
// and a compact settings view in their place. Its view, tab and size survive closing.
BottomSheet {
    id: menu
    objectName: "actionsMenu"
    // Named as the toolbar button that opens it.
    title: qsTr("toolbar.more")

    property bool mirrorH: false
    property bool mirrorV: false
    property bool isTheaterMode: false
    property bool initialSettingsView: false
    // The editor's own options sheet has no editor to open.
    property bool canOpenEditor: false

    property bool settingsViewShown: initialSettingsView
    property string activeSettingsTab: "appearance"
    readonly property var settingsTabs: ["appearance", "controls", "cloud", "about"]

    signal stepLines(real lines)
    signal goHome()
    signal goEnd()
    signal jumpToSection(int direction)
    signal mirrorToggle(string axis)
    signal toggleTheater()
    signal openEditor()

    readonly property int widthClass: viewportWidth <= 360 ? 0 : viewportWidth < 600 ? 1 : 2
    readonly property real tabAreaHeight: Math.max(0, maximized ? viewportHeight - 200 : viewportHeight * 0.33 - 100)

    shadow: true
    height: maximized ? viewportHeight - 100 : viewportHeight * 0.33

    Flickable {
        id: scroller
        objectName: "sheetContent"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: body.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Item {
            id: body
            readonly property real maxWidth: menu.widthClass === 2 ? 600 : 500
            readonly property real topPadding: [Theme.spaceM, Theme.spaceL, 20][menu.widthClass]
            readonly property real sidePadding: [Theme.spaceL, Theme.spaceXl, Theme.spaceXxl][menu.widthClass]
            readonly property real bottomPadding: menu.widthClass === 0 ? 160 : 180
            width: scroller.width
            height: topPadding + views.implicitHeight + bottomPadding

            ColumnLayout {
                id: views
                x: Math.max(body.sidePadding, (parent.width - width) / 2)
                y: body.topPadding
                width: Math.min(body.maxWidth, parent.width) - 2 * body.sidePadding
                spacing: 0

                ActionsView {
                    visible: !menu.settingsViewShown
                    Layout.fillWidth: true
                    menu: menu
                }
                SheetSettingsView {
                    visible: menu.settingsViewShown
                    Layout.fillWidth: true
                    menu: menu
                }
            }
        }
    }
}
