import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Features
// A labelled picture whole, with its region drawn over it, on a dark panel
// of at most 700 x 700.
Popup {
    id: dialog
    objectName: "faceImageDialog"

    property string label: ""
    property var picture: ({})
    property color regionColor: "#4CAF50"
    property real regionOpacity: 0.3
    property var regionPoints: []
    property real imageWidth: 224
    property real imageHeight: 224

    parent: Overlay.overlay
    modal: true
    anchors.centerIn: parent
    padding: 0
    width: Math.min(700, (parent ? parent.width : 700) - 32)
    height: Math.min(700, (parent ? parent.height : 700) - 32)

    background: Rectangle {
        color: "#1E1E1E"
        radius: 12
    }

    contentItem: Item {
        Row {
            x: 16
            y: 8
            width: parent.width - 32
            height: 40
            Label {
                width: parent.width - 36
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 16
                font.bold: true
            }
            Item {
                objectName: "faceImageDialogClose"
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                CasoruIcon {
                    anchors.centerIn: parent
                    size: 20
                    color: "white"
                    source: "assets/icons/ui/close.svg"
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.close()
                }
            }
        }
        Item {
            x: 16
            y: 56
            width: parent.width - 32
            height: parent.height - 72
            CroppedFaceImage {
                anchors.fill: parent
                cropToRegion: false
                fit: CroppedFaceImage.Contain
                picture: dialog.picture
            }
            FaceBoundingBoxPainter {
                objectName: "faceImageRegion"
                anchors.fill: parent
                points: dialog.regionPoints
                color: dialog.regionColor
                fillOpacity: dialog.regionOpacity
                imageWidth: dialog.imageWidth
                imageHeight: dialog.imageHeight
            }
        }
    }
}
