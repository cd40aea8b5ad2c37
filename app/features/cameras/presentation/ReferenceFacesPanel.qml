pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Features
// The faces a camera looks for: one row per label the camera's AI settings
// select, with the label's reference picture, on a dark translucent box.
Rectangle {
    id: panel
    objectName: "referenceFacesPanel"

    property alias cameraKey: st.cameraKey
    property alias selectedLabels: st.selectedLabels
    property alias references: st.references
    readonly property alias panelState: st

    ReferenceFacesPanelState { id: st }

    visible: st.shown
    width: 200
    height: column.implicitHeight + 16
    radius: 8
    color: Qt.rgba(0, 0, 0, 0.7)

    Column {
        id: column
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 6
        Label {
            text: "Reference Faces:"
            color: "white"
            font.pixelSize: 12
            font.bold: true
        }
        Repeater {
            model: st.rows
            delegate: Row {
                id: row
                required property var modelData
                required property int index
                objectName: "referenceRow" + index
                spacing: 8
                opacity: row.modelData.hasPicture ? 1 : 0.5
                Rectangle {
                    width: 32
                    height: 32
                    radius: 4
                    clip: true
                    color: row.modelData.hasPicture ? "#222" : "#777"
                    CroppedFaceImage {
                        anchors.fill: parent
                        visible: row.modelData.imageValid
                        cropToRegion: false
                        fit: CroppedFaceImage.Cover
                        picture: row.modelData.picture
                    }
                    CasoruIcon {
                        anchors.centerIn: parent
                        size: 18
                        visible: !row.modelData.imageValid
                        color: "white"
                        source: !row.modelData.hasPicture ? "assets/icons/ui/person.svg"
                              : row.modelData.hasImage ? "assets/icons/ui/error_outline.svg"
                                                       : "assets/icons/ui/broken_image.svg"
                    }
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    width: column.width - 40
                    text: row.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: "white"
                    font.pixelSize: 12
                }
            }
        }
    }
}
