// The AI host's notice and install question. Place one inside the root
// screen; it attaches itself to HostDialogs.
import QtQuick
import QtQuick.Controls
import Casoru.Widgets

Dialog {
    id: dialog
    objectName: "hostDialog"
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 460, 460)
    // A stray click beside an install question must not answer it.
    closePolicy: Popup.CloseOnEscape
    // The question this dialog is showing.
    property var shownSerial: 0
    // qmllint: this Qt ships no description of the type.
    onOpened: shownSerial = HostDialogs.serial // qmllint disable type
    onClosed: HostDialogs.dismiss(shownSerial)
    Component.onCompleted: {
        HostDialogs.attachHost(dialog)
        if (HostDialogs.visible)
            open()
    }

    Connections {
        target: HostDialogs
        function onShownChanged() {
            if (!HostDialogs.visible) {
                dialog.close()
            } else if (dialog.visible) {
                // The next question in line takes the same dialog.
                // qmllint: this Qt ships no description of the type.
                dialog.shownSerial = HostDialogs.serial // qmllint disable type
            } else {
                dialog.open()
            }
        }
    }

    header: Label {
        objectName: "hostDialogTitle"
        topPadding: 20
        leftPadding: 24
        rightPadding: 24
        font.pixelSize: 20
        font.bold: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: HostDialogs.title
    }

    contentItem: Label {
        objectName: "hostDialogBody"
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: HostDialogs.body
    }

    footer: DialogButtonBox {
        Button {
            objectName: "hostDialogDeny"
            visible: HostDialogs.confirmation
            text: "Deny"
            flat: true
            onClicked: HostDialogs.answer(false)
        }
        Button {
            objectName: "hostDialogAccept"
            text: HostDialogs.confirmation ? "Allow" : "Got it"
            highlighted: true
            onClicked: HostDialogs.answer(true)
        }
    }
}
