import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
// "Verify your phone number": six code boxes that verify as soon as they are
// full, Verify, Resend code and Verify later. `answer` is true only when the
// number was verified.
T.Popup {
    id: sheet
    property alias verifyState: phoneState
    property alias phone: phoneState.phone
    property bool answer: false
    readonly property real radius: Ko.s.cardRadius + 8
    // qmllint: the C++ side hands this object over as a QObject.
    readonly property real keyboardHeight: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0 // qmllint disable type

    objectName: "phoneVerifySheet"
    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 560, 560)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    leftPadding: 22
    rightPadding: 22
    topPadding: 10
    bottomPadding: 18 + keyboardHeight
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    PhoneVerifySheetState {
        id: phoneState
        onCloseWith: function (verified) {
            sheet.answer = verified
            sheet.close()
        }
    }

    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + sheet.radius
            radius: sheet.radius
            color: Ko.surface
        }
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    component TextAction: Item {
        id: link
        property string label: ""
        property bool enabledAction: true
        signal activated()
        implicitWidth: linkText.implicitWidth + 16
        implicitHeight: 36
        opacity: enabledAction ? 1 : 0.5
        Rectangle {
            anchors.fill: parent
            radius: Ko.s.controlRadius
            color: Ko.alpha(Ko.primary, linkTap.pressed ? 0.12 : linkHover.hovered && link.enabledAction ? 0.06 : 0)
        }
        Text {
            id: linkText
            anchors.centerIn: parent
            text: link.label
            textFormat: Text.PlainText
            font.family: Ko.headingFont
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Ko.primary
        }
        HoverHandler { id: linkHover; cursorShape: link.enabledAction ? Qt.PointingHandCursor : Qt.ArrowCursor }
        CasoruTap { id: linkTap; enabled: link.enabledAction; onTapped: link.activated() }
    }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Column {
        // qmllint enable deferred-property-id
        id: column
        spacing: 0
        Item {
            width: parent.width
            height: 5 + 18
            Rectangle {
                objectName: "sheetHandle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 44
                height: 5
                radius: 3
                color: Ko.border
            }
        }
        Text {
            objectName: "phoneTitle"
            width: parent.width
            text: "Verify your phone number"
            textFormat: Text.PlainText
            font.family: Ko.headingFont
            font.pixelSize: 17
            font.weight: Font.Bold
            color: Ko.text
        }
        Item { width: 1; height: 6 }
        Text {
            objectName: "phoneSubtitle"
            width: parent.width
            text: phoneState.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.bodyFont
            font.pixelSize: 13
            color: Ko.textMuted
        }
        Item { width: 1; height: 18 }
        CasoruOtpField {
            objectName: "phoneCode"
            anchors.horizontalCenter: parent.horizontalCenter
            length: 6
            completeAction: function (code) { phoneState.codeCompleted(code) }
        }
        Item { width: 1; height: 10 }
        Text {
            objectName: "phoneError"
            visible: phoneState.error !== ""
            width: parent.width
            text: phoneState.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Ko.bodyFont
            font.pixelSize: 13
            color: Ko.danger
            bottomPadding: 10
        }
        CasoruButton {
            objectName: "phoneVerify"
            expand: true
            label: phoneState.busy ? "Verifying..." : "Verify"
            variant: "primary"
            size: "md"
            loading: phoneState.busy
            action: phoneState.busy ? null : function () { phoneState.verify() }
        }
        Item { width: 1; height: 6 }
        Item {
            width: parent.width
            height: 40
            TextAction {
                objectName: "phoneResend"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                label: "Resend code"
                enabledAction: !phoneState.busy
                onActivated: phoneState.resend()
            }
            TextAction {
                objectName: "phoneLater"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                label: "Verify later"
                enabledAction: !phoneState.busy
                onActivated: phoneState.verifyLater()
            }
        }
    }
}
