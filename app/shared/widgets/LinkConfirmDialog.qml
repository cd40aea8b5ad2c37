// Asks before a link acts for the user. Place one inside the root screen;
// it attaches itself to LinkConfirmPrompt.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Casoru.Widgets

Dialog {
    id: dialog
    objectName: "linkConfirmDialog"
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 420, 420)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The question this dialog is showing.
    property var shownSerial: 0
    // qmllint: this Qt ships no description of the type.
    onOpened: shownSerial = LinkConfirmPrompt.serial // qmllint disable type
    // Closed any other way than through its confirm button: the answer is no.
    onClosed: LinkConfirmPrompt.dismiss(shownSerial)
    Component.onCompleted: {
        LinkConfirmPrompt.attachHost(dialog)
        if (LinkConfirmPrompt.visible)
            open()
    }

    Connections {
        target: LinkConfirmPrompt
        function onPromptChanged() {
            if (LinkConfirmPrompt.visible)
                dialog.open()
            else
                dialog.close()
        }
    }

    header: ColumnLayout {
        spacing: 8
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            font.pixelSize: 36
            text: LinkConfirmPrompt.icon === "videocam" ? "\uD83D\uDCF9"
                : LinkConfirmPrompt.icon === "phone" ? "\uD83D\uDCDE" : "\u26A1"
        }
        Label {
            objectName: "linkConfirmTitle"
            Layout.alignment: Qt.AlignHCenter
            font.pixelSize: 20
            font.bold: true
            textFormat: Text.PlainText
            text: LinkConfirmPrompt.title
        }
    }

    contentItem: Label {
        objectName: "linkConfirmText"
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: LinkConfirmPrompt.text
    }

    footer: DialogButtonBox {
        Button {
            objectName: "linkConfirmCancel"
            text: LinkConfirmPrompt.cancelLabel
            flat: true
            onClicked: LinkConfirmPrompt.answer(false)
        }
        Button {
            objectName: "linkConfirmAccept"
            text: LinkConfirmPrompt.confirmLabel
            highlighted: true
            onClicked: LinkConfirmPrompt.answer(true)
        }
    }
}
