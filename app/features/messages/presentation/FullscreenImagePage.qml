import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Features

// A downloaded picture of a chat, fitted to the page, with pinch and wheel
// zoom up to five times.
Rectangle {
    id: root
    property var route
    readonly property string image: route && route.screenArgs && route.screenArgs.image ? route.screenArgs.image : ""
    readonly property string title: route && route.screenArgs && route.screenArgs.title ? route.screenArgs.title : ""
    objectName: "FullscreenImagePage"
    color: "black"

    Rectangle {
        id: bar
        width: parent.width
        height: 56
        color: "black"
        z: 1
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
    Flickable {
        id: flick
        objectName: "fullscreenImageViewer"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width * picture.zoom
        contentHeight: height * picture.zoom
        boundsBehavior: Flickable.StopAtBounds
        Image {
            id: picture
            objectName: "fullscreenImage"
            property real zoom: 1
            width: flick.width * zoom
            height: flick.height * zoom
            source: root.image
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            sourceSize.width: 4096
        }
        WheelHandler {
            onWheel: function (event) {
                picture.zoom = Math.max(1, Math.min(5, picture.zoom * (event.angleDelta.y > 0 ? 1.15 : 1 / 1.15)))
            }
        }
        PinchHandler {
            target: null
            property real startZoom: 1
            onActiveChanged: if (active) startZoom = picture.zoom
            onActiveScaleChanged: picture.zoom = Math.max(1, Math.min(5, startZoom * activeScale))
        }
    }
}
