import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Features

// "Confirm sharing": the code the server sent to the owner, typed back to
// make the share. Modal; a tap outside leaves it open (Escape closes it
// without an answer). A refused code shows the server's message under the
// field and the dialog stays for another try.
T.Popup {
    id: dialog
    required property ShareConfirmDialogState dialogState
    objectName: "shareConfirmDialog"
    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    // Never while a confirm is under way: its answer must reach the page.
    closePolicy: dialogState.busy ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape
    width: Math.min(parent ? parent.width - 48 : 440, 440)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 20
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    visible: dialogState.open
    onClosed: if (dialogState.open) dialogState.dismiss()
    onOpened: codeField.forceActiveFocus()

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Rectangle {
        radius: Ko.s.cardRadius
        color: Ko.surface
        border.color: Ko.border
        border.width: Ko.s.borderWidth
    }
    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Column {
        // qmllint enable deferred-property-id
        spacing: 14
        Text {
            objectName: "shareConfirmTitle"
            width: parent.width
            text: dialog.dialogState.title
            textFormat: Text.PlainText
            color: Ko.text
            font.family: Ko.headingFont
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        Text {
            objectName: "shareConfirmMessage"
            width: parent.width
            // Names the invitee's e-mail and device names: plain text.
            text: dialog.dialogState.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.textMuted
            font.pixelSize: 14
            lineHeight: 1.25
        }
        CasoruTextField {
            id: codeField
            objectName: "shareConfirmCode"
            focus: true
            width: parent.width
            label: "Confirmation code"
            keyboardType: "number"
            autocorrect: false
            suggestions: false
            text: dialog.dialogState.code
            changeAction: function (t) { dialog.dialogState.code = t }
            submitAction: function () {
                if (!dialog.dialogState.busy)
                    dialog.dialogState.confirm()
            }
        }
        Text {
            objectName: "shareConfirmError"
            width: parent.width
            visible: text !== ""
            text: dialog.dialogState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.danger
            font.pixelSize: 12
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            CasoruButton {
                objectName: "shareConfirmCancel"
                label: "Cancel"
                variant: "ghost"
                action: dialog.dialogState.busy ? null : function () { dialog.dialogState.cancel() }
            }
            CasoruButton {
                objectName: "shareConfirmSubmit"
                label: "Confirm & share"
                variant: "primary"
                loading: dialog.dialogState.busy
                action: function () { dialog.dialogState.confirm() }
            }
        }
    }
}
