pragma Singleton
import QtQuick
import Vellumora.Core

// The one dark theme of the application.
QtObject {
    readonly property color primary: "#2196F3"
    // The primary colour for text and marks on its own tints, where the full colour is too dark.
    readonly property color primaryLight: "#90CAF9"
    readonly property color secondary: "#424242"
    readonly property color error: "#F44336"
    readonly property color warning: "#FF9800"
    readonly property color info: "#2196F3"
    readonly property color success: "#4CAF50"
    readonly property color surface: "#121212"
    readonly property color background: "#000000"

    // The application frame follows the teleprompter's background once it is applied; its
    // own texts keep the theme's colours, whatever the script's colour.
    readonly property color teleprompterBackground: StyleVariables.teleprompterBg

    // Text and icons drawn on the dark surfaces, and on saturated fills (banners, filled buttons).
    readonly property color text: "#ffffff"
    readonly property color textOnFill: "#ffffff"
    readonly property color textCaption: Qt.rgba(1, 1, 1, 0.7)
    readonly property color textOverline: Qt.rgba(1, 1, 1, 0.6)

    // Surfaces, darkest first: the black controls of the toolbars, the floating toolbars and
    // sheets, dialogs, and a dialog raised above another one.
    readonly property color control: "#000000"
    readonly property color controlHover: "#111111"
    readonly property color controlPressed: "#222222"
    readonly property color panel: "#1a1a1a"
    readonly property color dialog: "#1e1e1e"
    readonly property color dialogRaised: "#2a2a2a"
    readonly property color dialogBorder: Qt.rgba(1, 1, 1, 0.08)
    readonly property color scrim: Qt.rgba(0, 0, 0, 0.5)
    // Shadows are drawn by hand, each elevation with its own strength: see tint().
    readonly property color shadow: "#000000"

    // Lines: rules inside a dialog, outlines of framed lists and cards, input fields, and the
    // stronger rule between the sections of a sheet.
    readonly property color divider: Qt.rgba(1, 1, 1, 0.12)
    readonly property color outline: Qt.rgba(1, 1, 1, 0.12)
    readonly property color outlineHover: Qt.rgba(1, 1, 1, 0.2)
    readonly property color sectionDivider: Qt.rgba(1, 1, 1, 0.3)
    readonly property color swatchOutline: "#888888"
    // What must stand out 3:1 from every surface above (WCAG's non-text contrast): the edge
    // of a field or a list, and the keyboard focus ring.
    readonly property color controlEdge: "#8a8a8a"
    readonly property color focusRing: primaryLight
    // Placeholders and hints in fields, 4.5:1 on the dialogs.
    readonly property color placeholder: "#a8a8a8"

    // White state layers over dark surfaces, and the translucent cards they light up.
    readonly property color stateLayer: "#ffffff"
    readonly property color hover: Qt.rgba(1, 1, 1, 0.05)
    readonly property color pressed: Qt.rgba(1, 1, 1, 0.08)
    readonly property color card: Qt.rgba(1, 1, 1, 0.05)
    readonly property color cardHover: Qt.rgba(1, 1, 1, 0.08)

    // The primary colour washed over what it marks: a value held, a chip, a selection.
    readonly property color primaryFaint: tint(primary, 0.05)
    readonly property color primaryHover: tint(primary, 0.1)
    readonly property color primaryTint: tint(primary, 0.15)
    readonly property color primaryPressed: tint(primary, 0.2)
    readonly property color selected: tint(primary, 0.3)
    readonly property color selectedHover: tint(primary, 0.4)
    readonly property color errorFaint: tint(error, 0.05)

    // What a cloud folder lists: folders in amber, documents in blue.
    readonly property color folderIcon: "#FFC107"
    readonly property color documentIcon: "#2196F3"

    // The highlight band, its pointers and grips, and the dimming around it.
    readonly property color band: Qt.rgba(1, 1, 1, 0.1)
    readonly property color bandEdge: Qt.rgba(1, 1, 1, 0.3)
    readonly property color bandPointer: primary
    readonly property color grip: "#000000"
    readonly property color gripEdge: "#ffffff"
    readonly property color dimming: "#000000"

    // The editor is a light page inside the dark application.
    readonly property color editorPaper: "#ffffff"
    readonly property color editorBackdrop: "#fafafa"
    readonly property color editorText: "#000000"
    readonly property color editorPlaceholder: "#707070"

    readonly property string fontFamily: "Roboto"
    readonly property real rootFontPx: 16

    // Type sizes in pixels, by what the text is: a caption or an error line under a field,
    // a secondary or status line, running text, a list item's name, a section's title, a
    // dialog's title, and the headings of a page.
    readonly property int fontCaption: 12
    readonly property int fontSecondary: 13
    readonly property int fontBody: 14
    readonly property int fontBodyLarge: 16
    readonly property int fontTitle: 18
    readonly property int fontTitleLarge: 20
    readonly property int fontHeadline: 22
    readonly property int fontHeadlineLarge: 24

    // Icon glyphs beside text and in buttons; larger glyphs are part of the picture they
    // draw and are sized there.
    readonly property int iconXSmall: 14
    readonly property int iconSmall: 16
    readonly property int iconMedium: 18
    readonly property int iconLarge: 20
    readonly property int iconXLarge: 22
    readonly property int iconXxLarge: 24

    // Gaps between items, margins and paddings.
    readonly property int spaceXxs: 2
    readonly property int spaceXs: 4
    readonly property int spaceS: 8
    readonly property int spaceM: 12
    readonly property int spaceL: 16
    readonly property int spaceXl: 24
    readonly property int spaceXxl: 32

    // Corners: buttons and drop-down lists, fields and framed lists, cards, then dialogs and
    // floating panels.
    readonly property int radiusXSmall: 2
    readonly property int radiusSmall: 4
    readonly property int radiusMedium: 8
    readonly property int radiusLarge: 12

    // Qt sizes fonts in whole pixels or in points; points keep fractional rem sizes exact.
    function remToPoints(rem) { return rem * rootFontPx * 0.75 }

    // A role at another opacity, for colours whose strength follows a state or a setting.
    function tint(base, alpha) { return Qt.rgba(base.r, base.g, base.b, alpha) }

    function colorFor(role) {
        switch (role) {
        case "error": return error
        case "success": return success
        case "warning": return warning
        default: return info
        }
    }
}
