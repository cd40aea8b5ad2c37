import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Features

// "Take photo": the camera's picture and a shutter. The photo taken goes to
// the sender that pushed the page; leaving without one tells it nothing came.
Rectangle {
    id: root
    property var route
    readonly property var sender: route && route.screenArgs ? route.screenArgs.sender : null
    property bool answered: false
    objectName: "CameraCapturePage"
    color: "black"

    function answer(path) {
        if (answered)
            return
        answered = true
        if (sender)
            sender.cameraCaptured(path)
    }
    Component.onDestruction: answer("")

    CameraCaptureState {
        id: camera
        videoSink: frame.videoSink
        onCaptured: function (path) {
            root.answer(path)
            if (Navigator.canPop())
                Navigator.pop()
        }
    }
    VideoFrameItem {
        id: frame
        anchors.fill: parent
    }
    MediaIconButton {
        x: 8
        y: 8
        icon: "assets/icons/ui/close.svg"
        tooltip: "Cancel"
        action: function () { if (Navigator.canPop()) Navigator.pop() }
    }
    Text {
        anchors.centerIn: parent
        visible: camera.error !== ""
        text: "Could not pick image: " + camera.error
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.7)
    }
    Rectangle {
        objectName: "camera-shutter"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        width: 68
        height: 68
        radius: 34
        color: camera.ready ? "white" : Qt.rgba(1, 1, 1, 0.4)
        border.color: Qt.rgba(1, 1, 1, 0.6)
        border.width: 4
        TapHandler { onTapped: camera.capture() }
    }
}
