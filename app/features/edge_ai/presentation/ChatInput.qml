import QtQuick
import Casoru.Ui
import Casoru.Features

// The composer under a chat's messages. It stays disabled: no session on
// this system takes a message, so the field takes no input and the send
// button has no action.
Rectangle {
    id: root
    property string hint: "Message\u2026 (Enter sends, Shift+Enter for new line)"
    property int maxLines: 6

    objectName: "ChatInput"
    implicitHeight: row.implicitHeight + 16
    color: Ko.surface

    Row {
        id: row
        x: 12
        y: 8
        width: parent.width - 24
        spacing: 8
        CasoruTextField {
            id: field
            objectName: "chatInputField"
            width: row.width - send.width - row.spacing
            hint: root.hint
            maxLines: root.maxLines
            keyboardType: "multiline"
            enabled: false
            Keys.onPressed: function (event) {
                event.accepted = ChatInputKeys.consumesKey(event.key, event.modifiers, true, event.isAutoRepeat)
            }
        }
        CasoruIconButton {
            id: send
            objectName: "chatInputSend"
            anchors.verticalCenter: parent.verticalCenter
            icon: "assets/icons/ui/arrow_up.svg"
            tooltip: "Send"
            highlighted: true
            action: null
        }
    }
}
