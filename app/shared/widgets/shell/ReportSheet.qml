pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
// "Report content": a reason, optional details, Cancel or Submit report.
// `answer` is the report's result when the sheet closed after submitting.
T.Popup {
    id: sheet
    property alias reportState: report
    property bool answer: false
    // qmllint: the C++ side hands this object over as a QObject.
    readonly property real keyboardHeight: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0 // qmllint disable type

    function finish(value) {
        answer = value
        close()
    }

    objectName: "reportSheet"
    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: report.submitting ? T.Popup.NoAutoClose : (T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside)
    width: Math.min(parent ? parent.width : 640, 640)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 16
    bottomPadding: 16 + keyboardHeight
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    ReportSheetState {
        id: report
        onCloseWith: function (accepted) { sheet.finish(accepted) }
    }

    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + 16
            radius: 16
            color: Ko.surface
        }
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Column {
        // qmllint enable deferred-property-id
        id: column
        spacing: 0
        Text {
            objectName: "reportTitle"
            width: parent.width
            text: "Report content"
            textFormat: Text.PlainText
            font.family: Ko.headingFont
            font.pixelSize: 16
            font.weight: Font.Bold
            color: Ko.text
        }
        Item { width: 1; height: 4 }
        Text {
            width: parent.width
            text: "Tell us what's wrong. Reports are reviewed and acted on."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.bodyFont
            font.pixelSize: 13
            color: Ko.textMuted
        }
        Item { width: 1; height: 10 }
        Repeater {
            model: report.reasons
            delegate: Item {
                id: reasonRow
                required property var modelData
                readonly property bool checked: report.reason === modelData.key
                objectName: "reason:" + modelData.key
                width: column.width
                height: 42
                Rectangle {
                    anchors.fill: parent
                    radius: Ko.s.controlRadius
                    color: Ko.alpha(Ko.text, rowTap.pressed ? 0.08 : rowHover.hovered ? 0.04 : 0)
                }
                MaterialIcon {
                    x: 6
                    anchors.verticalCenter: parent.verticalCenter
                    name: reasonRow.checked ? "radio_button_checked" : "radio_button_unchecked"
                    size: 22
                    color: reasonRow.checked ? Ko.primary : Ko.textMuted
                }
                Text {
                    x: 40
                    anchors.verticalCenter: parent.verticalCenter
                    text: reasonRow.modelData.label
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    color: Ko.text
                }
                HoverHandler { id: rowHover; cursorShape: Qt.PointingHandCursor }
                CasoruTap { id: rowTap; enabled: !report.submitting; onTapped: report.reason = reasonRow.modelData.key }
            }
        }
        Item { width: 1; height: 10 }
        CasoruTextField {
            objectName: "reportDetails"
            width: parent.width
            hint: "Add details (optional)"
            maxLines: 2
            changeAction: function (text) { report.details = text }
        }
        Item { width: 1; height: 16 }
        Row {
            width: parent.width
            spacing: 12
            CasoruButton {
                objectName: "reportCancel"
                width: (parent.width - 12) / 2
                label: "Cancel"
                variant: "secondary"
                size: "md"
                action: report.submitting ? null : function () { sheet.finish(false) }
            }
            CasoruButton {
                objectName: "reportSubmit"
                width: (parent.width - 12) / 2
                label: "Submit report"
                variant: "primary"
                size: "md"
                loading: report.submitting
                action: report.submitting ? null : function () { report.submit() }
            }
        }
    }
}
