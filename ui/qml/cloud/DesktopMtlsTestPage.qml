import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellumora
import Vellumora.Core

// A diagnostic of the device's enrollment and of its pinned connection to the service
// backend, for support and for self-hosted set-ups. Never shows the API key.
Rectangle {
    id: page
    objectName: "desktopMtlsTestPage"

    readonly property alias pageState: pageState

    color: Theme.background

    DesktopMtlsTestPageState {
        id: pageState
        enrollment: DesktopEnrollmentService
        Component.onCompleted: checkAgain()
    }

    function fill(key, values) { return I18nStore.fill(qsTr(key), values) }
    function nothingAnswers(error) { return fill("desktop.mtlsTest.nothingAnswers", { address: pageState.backendUrl, error: orUnknown(error) }) }
    function orUnknown(error) { return error.length > 0 ? error : qsTr("errors.unknownError") }

    function enrollmentText() {
        switch (pageState.enrollmentState) {
        case DesktopMtlsTestPageState.Enrolled: return qsTr("desktop.mtlsTest.enrolled")
        case DesktopMtlsTestPageState.NotEnrolled: return qsTr("desktop.mtlsTest.notEnrolled")
        case DesktopMtlsTestPageState.EnrollmentFailed: return fill("desktop.mtlsTest.enrollmentError", { error: orUnknown(pageState.enrollmentError) })
        default: return qsTr("desktop.mtlsTest.checking")
        }
    }
    function expiryText() {
        switch (pageState.enrollmentState) {
        case DesktopMtlsTestPageState.EnrollmentUnknown: return qsTr("desktop.mtlsTest.checking")
        case DesktopMtlsTestPageState.EnrollmentFailed: return qsTr("desktop.mtlsTest.notChecked")
        case DesktopMtlsTestPageState.NotEnrolled: return qsTr("desktop.mtlsTest.noCertificate")
        }
        if (!pageState.expiryReadable)
            return fill("desktop.mtlsTest.expiryUnreadable", { date: pageState.certificateExpiry })
        if (pageState.daysLeft < 0)
            return fill("desktop.mtlsTest.expired", { date: pageState.certificateExpiry })
        return fill("desktop.mtlsTest.expiresIn", { date: pageState.certificateExpiry, days: pageState.daysLeft })
    }
    function reachabilityText() {
        switch (pageState.connectionState) {
        case DesktopMtlsTestPageState.Reachable: return fill("desktop.mtlsTest.reachable", { status: pageState.httpStatus })
        case DesktopMtlsTestPageState.Unreachable: return fill("desktop.mtlsTest.unreachable", { error: orUnknown(pageState.connectionError) })
        case DesktopMtlsTestPageState.CheckFailed: return fill("desktop.mtlsTest.checkFailed", { error: orUnknown(pageState.connectionError) })
        case DesktopMtlsTestPageState.NothingAnswers: return nothingAnswers(pageState.connectionError)
        default: return qsTr("desktop.mtlsTest.checking")
        }
    }
    function pinText() {
        if (pageState.connectionState === DesktopMtlsTestPageState.ConnectionUnknown)
            return qsTr("desktop.mtlsTest.checking")
        if (pageState.connectionState === DesktopMtlsTestPageState.CheckFailed
                || pageState.connectionState === DesktopMtlsTestPageState.NothingAnswers)
            return qsTr("desktop.mtlsTest.notChecked")
        if (pageState.pinMatched)
            return qsTr("desktop.mtlsTest.pinMatched")
        return pageState.connectionState === DesktopMtlsTestPageState.Reachable ? qsTr("desktop.mtlsTest.pinMismatch") : qsTr("desktop.mtlsTest.pinNotConfirmed")
    }
    function resultText() {
        switch (pageState.result) {
        case DesktopMtlsTestPageState.EnrolledNow: return qsTr("desktop.mtlsTest.resultEnrolled")
        case DesktopMtlsTestPageState.AlreadyEnrolled: return qsTr("desktop.mtlsTest.resultAlreadyEnrolled")
        case DesktopMtlsTestPageState.Unenrolled: return qsTr("desktop.mtlsTest.resultUnenrolled")
        case DesktopMtlsTestPageState.ActionFailed: return fill("desktop.mtlsTest.resultFailed", { error: orUnknown(pageState.resultError) })
        case DesktopMtlsTestPageState.ActionFoundNothing: return nothingAnswers(pageState.resultError)
        default: return ""
        }
    }

    component InfoRow: RowLayout {
        property alias label: name.text
        property alias value: content.text
        property alias valueName: content.objectName
        property bool bad: false
        Layout.fillWidth: true
        spacing: Theme.spaceL
        Label {
            id: name
            Layout.preferredWidth: 170
            Layout.alignment: Qt.AlignTop
            color: Theme.textCaption
            wrapMode: Text.Wrap
        }
        Label {
            id: content
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: parent.bad ? Theme.error : Theme.text
        }
    }

    component Card: Rectangle {
        default property alias rows: column.data
        property alias title: heading.text
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 32
        radius: Theme.radiusLarge
        color: Theme.panel
        border.width: 1
        border.color: Theme.outline
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: Theme.spaceL
            spacing: 10
            Label {
                id: heading
                font.pixelSize: Theme.fontBodyLarge
                font.weight: Font.Medium
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOff
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ColumnLayout {
            x: Math.max(16, (scroller.availableWidth - width) / 2)
            width: Math.min(760, scroller.availableWidth - 32)
            spacing: Theme.spaceM

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: Theme.spaceL
                spacing: Theme.spaceS
                PlainButton {
                    objectName: "mtlsBack"
                    flat: true
                    text: qsTr("desktop.mtlsTest.back")
                    onClicked: Router.navigate("/")
                }
                Item { Layout.fillWidth: true }
                BusyIndicator {
                    objectName: "mtlsBusy"
                    running: pageState.busy
                    visible: pageState.busy
                    implicitWidth: 28
                    implicitHeight: 28
                }
                Label {
                    visible: pageState.busy
                    text: qsTr("desktop.mtlsTest.working")
                    color: Theme.textCaption
                }
            }

            Label {
                text: qsTr("desktop.mtlsTest.title")
                font.pixelSize: Theme.fontHeadlineLarge
                font.weight: Font.Medium
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("desktop.mtlsTest.intro")
                color: Theme.textCaption
                wrapMode: Text.Wrap
            }

            Card {
                title: qsTr("desktop.mtlsTest.deviceSection")
                InfoRow {
                    label: qsTr("desktop.mtlsTest.deviceId")
                    valueName: "mtlsDeviceId"
                    bad: pageState.deviceError.length > 0
                    value: pageState.deviceError.length > 0
                           ? page.fill("desktop.mtlsTest.deviceError", { error: pageState.deviceError })
                           : pageState.deviceId.length > 0 ? pageState.deviceId : qsTr("desktop.mtlsTest.checking")
                }
                InfoRow {
                    label: qsTr("desktop.mtlsTest.enrollment")
                    valueName: "mtlsEnrollment"
                    bad: pageState.enrollmentState === DesktopMtlsTestPageState.EnrollmentFailed
                    value: page.enrollmentText()
                }
                InfoRow {
                    label: qsTr("desktop.mtlsTest.expiry")
                    valueName: "mtlsExpiry"
                    bad: pageState.enrollmentState === DesktopMtlsTestPageState.Enrolled && (!pageState.expiryReadable || pageState.daysLeft < 0)
                    value: page.expiryText()
                }
            }

            Card {
                title: qsTr("desktop.mtlsTest.backendSection")
                InfoRow {
                    label: qsTr("desktop.mtlsTest.backendUrl")
                    valueName: "mtlsBackendUrl"
                    value: pageState.backendUrl
                }
                InfoRow {
                    label: qsTr("desktop.mtlsTest.reachability")
                    valueName: "mtlsReachability"
                    bad: pageState.connectionState === DesktopMtlsTestPageState.Unreachable
                         || pageState.connectionState === DesktopMtlsTestPageState.CheckFailed
                         || pageState.connectionState === DesktopMtlsTestPageState.NothingAnswers
                    value: page.reachabilityText()
                }
                InfoRow {
                    label: qsTr("desktop.mtlsTest.pinCheck")
                    valueName: "mtlsPin"
                    bad: pageState.connectionState === DesktopMtlsTestPageState.Reachable && !pageState.pinMatched
                    value: page.pinText()
                }
            }

            SignInServiceSection {
                testing: pageState.busy
                onTestRequested: pageState.checkAgain()
            }

            Flow {
                Layout.fillWidth: true
                spacing: Theme.spaceS
                PlainButton {
                    objectName: "mtlsEnroll"
                    text: qsTr("desktop.mtlsTest.enroll")
                    highlighted: true
                    enabled: !pageState.busy
                    onClicked: pageState.enroll()
                }
                PlainButton {
                    objectName: "mtlsReEnroll"
                    text: qsTr("desktop.mtlsTest.reEnroll")
                    enabled: !pageState.busy
                    onClicked: pageState.reEnroll()
                }
                PlainButton {
                    objectName: "mtlsUnenroll"
                    text: qsTr("desktop.mtlsTest.unenroll")
                    enabled: !pageState.busy
                    onClicked: pageState.unenroll()
                }
                PlainButton {
                    objectName: "mtlsCheckAgain"
                    text: qsTr("desktop.mtlsTest.checkAgain")
                    enabled: !pageState.busy
                    onClicked: pageState.checkAgain()
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.bottomMargin: Theme.spaceL
                visible: pageState.result !== DesktopMtlsTestPageState.NoResult
                implicitHeight: resultLabel.implicitHeight + 24
                radius: Theme.radiusLarge
                readonly property bool failed: pageState.result === DesktopMtlsTestPageState.ActionFailed
                                               || pageState.result === DesktopMtlsTestPageState.ActionFoundNothing
                color: Theme.tint(failed ? Theme.error : Theme.success, 0.15)
                border.width: 1
                border.color: failed ? Theme.error : Theme.success
                Label {
                    id: resultLabel
                    objectName: "mtlsResult"
                    anchors.fill: parent
                    anchors.margins: Theme.spaceM
                    wrapMode: Text.Wrap
                    text: page.resultText()
                }
            }
        }
    }
}
