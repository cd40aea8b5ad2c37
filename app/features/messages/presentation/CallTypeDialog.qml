import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Features

// "Call <name>": voice or video. Either choice closes the dialog first and
// then places the call.
T.Popup {
    id: dialog
    property UnifiedMessagesScreenState screen: null
    property string peerId: ""
    property string name: ""

    objectName: "CallTypeDialog"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 20
    width: Math.min(380, (parent ? parent.width : 380) - 32)

    function choose(video: bool) {
        const st = dialog.screen;
        const peer = dialog.peerId;
        dialog.close();
        if (st)
            st.startCall(peer, video);
    }

    background: Rectangle {
        color: Ko.surface
        radius: 20
        border.color: Ko.border
        border.width: Ko.s.borderWidth
    }
    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    contentItem: Column {
        spacing: 16
        Row {
            width: parent.width
            spacing: 10
            Rectangle {
                width: 32
                height: 32
                radius: 16
                color: Ko.alpha(Ko.primary, 0.15)
                CasoruIcon {
                    anchors.centerIn: parent
                    size: 18
                    source: "assets/icons/call.svg"
                    color: Ko.primary
                }
            }
            Text {
                objectName: "callTypeTitle"
                width: parent.width - 42
                anchors.verticalCenter: parent.verticalCenter
                text: "Call " + dialog.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Ko.text
                font.family: Ko.headingFont
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
        }
        Text {
            objectName: "callTypeQuestion"
            width: parent.width
            text: "How would you like to call?"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
        Item {
            width: parent.width
            height: childrenRect.height
            CasoruButton {
                objectName: "callTypeCancel"
                variant: "ghost"
                size: "sm"
                label: "Cancel"
                action: function () { dialog.close() }
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                CasoruButton {
                    objectName: "callTypeVoice"
                    variant: "ghost"
                    size: "sm"
                    icon: "assets/icons/call.svg"
                    label: "Voice"
                    action: function () { dialog.choose(false) }
                }
                CasoruButton {
                    objectName: "callTypeVideo"
                    variant: "primary"
                    size: "sm"
                    icon: "assets/icons/ui/videocam.svg"
                    label: "Video"
                    action: function () { dialog.choose(true) }
                }
            }
        }
    }
}
