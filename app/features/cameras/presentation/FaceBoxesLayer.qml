import QtQuick
import QtQuick.Controls
// The live viewers' face boxes: an outline per face and, just above it at
// its left edge, a tag in the outline's colour with the name and confidence.
Item {
    id: layer
    // Each {x, y, width, height, color, tag, tagY} (LocalCameraViewerState.faceBoxes).
    property var boxes: []

    Repeater {
        model: layer.boxes
        delegate: Item {
            id: face
            required property var modelData
            required property int index
            Rectangle {
                objectName: "faceBox" + face.index
                x: face.modelData.x
                y: face.modelData.y
                width: face.modelData.width
                height: face.modelData.height
                color: "transparent"
                border.color: face.modelData.color
                border.width: 2
            }
            Rectangle {
                objectName: "faceTag" + face.index
                x: face.modelData.x
                y: face.modelData.tagY
                height: 22
                width: tagText.implicitWidth + 12
                color: face.modelData.color
                radius: 3
                Label {
                    id: tagText
                    anchors.centerIn: parent
                    text: face.modelData.tag
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 12
                    font.bold: true
                }
            }
        }
    }
}
