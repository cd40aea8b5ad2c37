pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui

// A chat's messages, oldest first; it follows the end as messages arrive.
Item {
    id: root
    property var messages: []
    property string emptyText: "Say something to start the conversation."

    objectName: "ChatMessagesView"

    Text {
        objectName: "chatMessagesEmpty"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: root.messages.length === 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.emptyText
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        color: Ko.textMuted
    }
    ListView {
        id: list
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        topMargin: 8
        bottomMargin: 8
        spacing: 8
        clip: true
        visible: root.messages.length > 0
        model: root.messages
        ScrollBar.vertical: ScrollBar {
        }
        onCountChanged: list.positionViewAtEnd()
        delegate: CasoruChatBubble {
            required property var modelData
            width: list.width
            text: String(modelData.text)
            mine: modelData.role === "user"
        }
    }
}
