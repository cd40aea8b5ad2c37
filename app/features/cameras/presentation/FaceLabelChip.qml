import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Features
// A selectable recognition label with its reference face. Tapping the chip
// toggles it (tapped); tapping the face opens the picture with its region.
Rectangle {
    id: chip
    objectName: "faceLabelChip"

    property string label: ""
    property bool selected: false
    property alias picture: st.picture
    readonly property alias chipState: st
    signal tapped()

    FaceLabelChipState { id: st }

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 36
    radius: height / 2
    color: selected ? "#4CAF50" : "#EEEEEE"
    border.color: selected ? "#1B5E20" : "#9E9E9E"
    border.width: 1

    MouseArea {
        objectName: "faceLabelChipTap"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.tapped()
    }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 4
        spacing: 6
        Rectangle {
            id: avatar
            objectName: "faceLabelChipAvatar"
            width: 28
            height: 28
            radius: 14
            clip: true
            color: "#BDBDBD"
            CroppedFaceImage {
                id: face
                anchors.fill: parent
                visible: st.hasImage && !face.placeholder
                picture: st.picture
            }
            CasoruIcon {
                anchors.centerIn: parent
                size: 20
                visible: !face.visible
                color: "#616161"
                source: "assets/icons/ui/person.svg"
            }
            MouseArea {
                objectName: "faceLabelChipAvatarTap"
                anchors.fill: parent
                enabled: st.hasImage
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    if (st.openImage())
                        dialog.open()
                }
            }
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            textFormat: Text.PlainText
            color: chip.selected ? "white" : "#212121"
            font.pixelSize: 13
        }
        CasoruIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.selected
            size: 16
            color: "white"
            source: "assets/icons/ui/check_circle.svg"
        }
        Item { width: 4; height: 1 }
    }

    FaceImageDialog {
        id: dialog
        label: chip.label
        picture: st.picture
        regionColor: st.regionColor
        regionOpacity: st.regionOpacity
        regionPoints: st.regionPoints
        imageWidth: st.imageWidth
        imageHeight: st.imageHeight
    }
}
