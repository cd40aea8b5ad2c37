import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Features
// A camera watched through the backend in the cameras grid: its latest
// snapshot frame, or, until one arrives, its name and status.
Item {
    id: tile
    property string cameraId: ""
    property string cameraName: ""
    property string status: ""
    readonly property bool hasFrame: picture.status === Image.Ready
    objectName: "cameraFrameTile"

    CameraFrameSource {
        id: frames
        cameraId: tile.cameraId
    }

    Rectangle {
        anchors.fill: parent
        color: Ko.surfaceAlt
        radius: Ko.s.controlRadius > 20 ? 12 : Ko.s.controlRadius
    }
    Image {
        id: picture
        objectName: "cameraFramePicture"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        source: frames.url
        cache: false
        smooth: true
        visible: status === Image.Ready
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 24
        spacing: 6
        visible: !tile.hasFrame
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "videocam"
            textFormat: Text.PlainText
            font.family: "Material Icons"
            font.pixelSize: 32
            color: Ko.textMuted
            opacity: 0.7
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.cameraName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "cameraTileStatus"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.status
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 12
        }
    }
}
