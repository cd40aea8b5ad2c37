import QtQuick
import Casoru.Ui

// The body of a voice bubble: the play button (a stop while this note
// plays), a retry for the user's own note that failed to go out, and the
// "Voice message" label; without audio only "[Voice message - no data]".
// The tick line is the bubble's own, as for text.
Item {
    id: body
    objectName: "voiceBody"
    property var voice: null
    property string messageKey: ""
    property string messageId: ""
    property bool hasAudio: true
    property bool mine: false
    property bool failed: false
    readonly property bool playing: voice !== null && voice.playingIds.indexOf(messageId) >= 0
    readonly property color tone: mine ? "white" : (Ko.dark === true ? Qt.rgba(1, 1, 1, 0.87) : Qt.rgba(0, 0, 0, 0.87))
    implicitWidth: hasAudio ? line.implicitWidth : noData.implicitWidth
    implicitHeight: hasAudio ? line.implicitHeight : noData.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Text {
        id: noData
        objectName: "voiceNoData"
        visible: !body.hasAudio
        text: "[Voice message - no data]"
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: body.tone
    }
    Row {
        id: line
        visible: body.hasAudio
        spacing: 6
        Item {
            objectName: "voicePlay"
            width: 36
            height: 36
            anchors.verticalCenter: parent.verticalCenter
            CasoruIcon {
                anchors.centerIn: parent
                size: 32
                source: body.playing ? "assets/icons/ui/stop.svg" : "assets/icons/ui/play.svg"
                color: body.tone
            }
            TapHandler {
                onTapped: if (body.voice) body.voice.play(body.messageKey)
            }
        }
        CasoruIconButton {
            objectName: "voiceRetry"
            visible: body.mine && body.failed
            anchors.verticalCenter: parent.verticalCenter
            icon: "assets/icons/ui/refresh.svg"
            iconColor: Ko.primary
            tooltip: "Retry sending voice message"
            action: function () { if (body.voice) body.voice.retry(body.messageKey) }
        }
        CasoruIcon {
            anchors.verticalCenter: parent.verticalCenter
            size: 16
            source: "assets/icons/mic.svg"
            color: body.tone
        }
        Text {
            objectName: "voiceLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 140)
            text: "Voice message"
            font.pixelSize: 12
            elide: Text.ElideRight
            color: body.tone
        }
    }
}
