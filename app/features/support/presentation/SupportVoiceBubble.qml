import QtQuick
import Casoru.Ui
import Casoru.Widgets

// One voice message of the support chat: the user's at the right on the
// primary colour, support's at the left on the surface; a play button
// (inactive without audio), a wave and the words heard or answered.
Item {
    id: root
    property string text: ""
    property bool mine: false
    property bool hasAudio: false
    signal playRequested()

    height: bubble.height + 8
    Rectangle {
        id: bubble
        objectName: "voiceBubble"
        y: 4
        x: root.mine ? root.width - width : 0
        width: Math.min(root.width * 0.78, content.implicitWidth + 24)
        height: Math.max(44, words.implicitHeight + 20)
        radius: 14
        color: root.mine ? Ko.primary : Ko.surface
        border.color: root.mine ? "transparent" : Ko.border
        border.width: root.mine ? 0 : 1
        Row {
            id: content
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Item {
                id: playButton
                objectName: "voicePlayButton"
                readonly property bool active: root.hasAudio
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                opacity: active ? 1 : 0.4
                MaterialIcon {
                    anchors.centerIn: parent
                    name: "play_arrow"
                    size: 28
                    color: root.mine ? "white" : Ko.text
                }
                CasoruTap {
                    enabled: playButton.active
                    onTapped: root.playRequested()
                }
            }
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "graphic_eq"
                size: 18
                color: Ko.alpha(root.mine ? "white" : Ko.text, 0.7)
            }
            Text {
                id: words
                objectName: "voiceText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.width * 0.78 - 24 - 28 - 18 - 16)
                text: root.text !== "" ? root.text : "Voice message"
                font.italic: root.text === ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.mine ? "white" : Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 15
            }
        }
    }
}
