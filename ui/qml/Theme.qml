pragma Singleton
import QtQuick
import Vellumora.Core

// The one dark theme of the application.
QtObject {
    readonly property color primary: "#2196F3"
    readonly property color secondary: "#424242"
    readonly property color accent: "#FF4081"
    readonly property color error: "#F44336"
    readonly property color warning: "#FF9800"
    readonly property color info: "#2196F3"
    readonly property color success: "#4CAF50"
    readonly property color surface: "#121212"
    readonly property color background: "#000000"

    // The application frame follows the teleprompter's own colours once they are applied.
    readonly property color teleprompterBackground: StyleVariables.teleprompterBg
    readonly property color teleprompterForeground: StyleVariables.teleprompterFg

    readonly property string fontFamily: "Roboto"
    readonly property real rootFontPx: 16
    readonly property int radiusLarge: 12

    // Qt sizes fonts in whole pixels or in points; points keep fractional rem sizes exact.
    function remToPoints(rem) { return rem * rootFontPx * 0.75 }

    function colorFor(role) {
        switch (role) {
        case "error": return error
        case "success": return success
        case "warning": return warning
        default: return info
        }
    }
}
