import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Features

// A chat's video on a black page: the local copy, or the address streamed.
// Tapping the picture pauses and resumes; leaving the page ends playback.
Rectangle {
    id: root
    property var route
    readonly property string source: route && route.screenArgs && route.screenArgs.source ? route.screenArgs.source : ""
    readonly property string title: route && route.screenArgs && route.screenArgs.title ? route.screenArgs.title : ""
    objectName: "VideoPlayerPage"
    color: "black"

    VideoPlayerState {
        id: player
        videoSink: frame.videoSink
        source: root.source
    }

    Rectangle {
        id: bar
        width: parent.width
        height: 56
        color: "black"
        MediaIconButton {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "assets/icons/ui/arrow_back.svg"
            tooltip: "Back"
            action: function () { if (Navigator.canPop()) Navigator.pop() }
        }
        Text {
            x: 60
            width: parent.width - 76
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
    }
    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        VideoFrameItem {
            id: frame
            anchors.fill: parent
            visible: player.ready
            TapHandler { onTapped: player.togglePlay() }
        }
        Text {
            objectName: "videoFailed"
            anchors.centerIn: parent
            visible: player.failed
            text: "Unable to play this video"
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 15
        }
        AttachmentProgressRing {
            anchors.centerIn: parent
            visible: !player.ready && !player.failed
            size: 40
        }
    }
}
