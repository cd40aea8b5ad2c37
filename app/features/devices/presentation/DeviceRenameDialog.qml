import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Features

// "Rename device": the name field, Cancel and Save; an empty name keeps the
// dialog open with its error.
T.Popup {
    id: dialog
    required property DeviceSettingsState settings
    objectName: "renameDialog"
    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width - 48 : 420, 420)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 20
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    visible: settings.renameOpen
    onClosed: if (settings.renameOpen) settings.cancelRename()
    onOpened: renameField.forceActiveFocus()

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
        spacing: 16
        Text {
            objectName: "renameTitle"
            text: "Rename device"
            textFormat: Text.PlainText
            color: Ko.text
            font.family: Ko.headingFont
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        CasoruTextField {
            id: renameField
            objectName: "renameField"
            // The name is what the dialog is for: it opens with the keyboard in it.
            focus: true
            width: parent.width
            label: "Device name"
            text: dialog.settings.renameText
            errorText: dialog.settings.renameError
            changeAction: function (t) { dialog.settings.renameText = t }
            submitAction: function () { dialog.settings.saveRename() }
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            CasoruButton {
                objectName: "renameCancel"
                label: "Cancel"
                variant: "ghost"
                action: function () { dialog.settings.cancelRename() }
            }
            CasoruButton {
                objectName: "renameSave"
                label: "Save"
                variant: "primary"
                action: function () { dialog.settings.saveRename() }
            }
        }
    }
}
