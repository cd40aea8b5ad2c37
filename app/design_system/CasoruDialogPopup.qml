import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
// The confirmation dialog CasoruDialog.show opens.
T.Popup {
    id: dialog
    property string title: ""
    property var content: ""           // a text, or a Component
    property string confirmLabel: "OK"
    property var onConfirm: null
    property string confirmVariant: "danger"
    // false: a notice with one button, the confirm button, which only closes.
    property bool cancelShown: true

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 22
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    background: Rectangle {
        color: Ko.surface
        radius: Ko.s.cardRadius + 4
        border.color: Ko.border
        border.width: Ko.s.borderWidth
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Column {
        // qmllint enable deferred-property-id
        id: column
        spacing: 0
        // Enter confirms, as the dialog's default button; Escape closes.
        focus: true
        function confirm() {
            if (typeof dialog.onConfirm === "function")
                // qmllint: a callback the user of this item hands in: a function, or null.
                dialog.onConfirm() // qmllint disable type
            dialog.close()
        }
        Keys.onReturnPressed: column.confirm()
        Keys.onEnterPressed: column.confirm()
        Text {
            objectName: "dialogTitle"
            width: parent.width
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.headingFont
            font.pixelSize: 18
            font.weight: Font.Bold
            color: Ko.text
        }
        Item { width: 1; height: 12 }
        Text {
            objectName: "dialogText"
            visible: typeof dialog.content === "string"
            width: parent.width
            text: typeof dialog.content === "string" ? dialog.content : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.bodyFont
            font.pixelSize: 14
            color: Ko.textMuted
        }
        Loader {
            width: parent.width
            active: dialog.content instanceof Component
            sourceComponent: active ? dialog.content : null
        }
        Item { width: 1; height: 22 }
        Row {
            anchors.right: parent.right
            spacing: 10
            CasoruButton {
                objectName: "dialogCancel"
                visible: dialog.cancelShown
                label: "Cancel"
                variant: "ghost"
                size: "sm"
                action: function () { dialog.close() }
            }
            CasoruButton {
                objectName: "dialogConfirm"
                label: dialog.confirmLabel
                variant: dialog.confirmVariant
                size: "sm"
                action: function () { column.confirm() }
            }
        }
    }
}
