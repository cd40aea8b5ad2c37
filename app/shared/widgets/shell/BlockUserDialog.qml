import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
// "Block <name>?" with Cancel and Block; `answer` is true only after Block.
T.Popup {
    id: dialog
    property BlockUserState blockState: null
    property bool answer: false

    objectName: "blockUserDialog"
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
        Text {
            objectName: "dialogTitle"
            width: parent.width
            text: dialog.blockState ? dialog.blockState.title : ""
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
            width: parent.width
            text: dialog.blockState ? dialog.blockState.body : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.bodyFont
            font.pixelSize: 14
            color: Ko.textMuted
        }
        Item { width: 1; height: 22 }
        Row {
            anchors.right: parent.right
            spacing: 10
            CasoruButton {
                objectName: "blockCancel"
                label: "Cancel"
                variant: "secondary"
                size: "sm"
                action: function () { dialog.close() }
            }
            CasoruButton {
                objectName: "blockConfirm"
                label: "Block"
                variant: "danger"
                size: "sm"
                action: function () {
                    dialog.answer = true
                    dialog.close()
                }
            }
        }
    }
}
