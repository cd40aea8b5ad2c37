import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features
// One of this computer's webcams in the cameras grid: loading, unavailable,
// or its video (letterboxed, not mirrored) in a frame with the face boxes,
// the camera's name badge and a "Ready" badge.
Item {
    id: viewer
    objectName: "localCameraViewer"

    property alias cameraId: st.cameraId
    property alias cameraName: st.cameraName
    property alias localDeviceId: st.localDeviceId
    property alias renderer: st.renderer
    property alias faces: st.faces
    property alias showFaces: st.showFaces
    readonly property alias viewerState: st

    LocalCameraViewerState {
        id: st
        viewWidth: viewer.width
        viewHeight: viewer.height
    }

    Column {
        anchors.centerIn: parent
        spacing: 8
        visible: st.phase === LocalCameraViewerState.Loading
        CasoruSpinner { anchors.horizontalCenter: parent.horizontalCenter }
        Label {
            objectName: "localCameraLoading"
            anchors.horizontalCenter: parent.horizontalCenter
            text: st.loadingText
            textFormat: Text.PlainText
            color: Ko.textMuted
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 6
        visible: st.phase === LocalCameraViewerState.Unavailable
        CasoruIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 32
            source: "assets/icons/ui/videocam.svg"
            color: Ko.textMuted
            opacity: 0.6
        }
        Label {
            objectName: "localCameraUnavailable"
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: st.unavailableText
            textFormat: Text.PlainText
            color: Ko.textMuted
        }
    }

    Rectangle {
        id: live
        objectName: "localCameraLive"
        anchors.fill: parent
        visible: st.phase === LocalCameraViewerState.Live
        // The scene graph redraws only the video's own node for a new frame,
        // so the screen around the cell is not repainted while video plays.
        color: "black"

        CallVideoView {
            objectName: "localCameraVideo"
            anchors.fill: parent
            renderer: st.renderer as CallVideoRenderer
            mirror: false
            fit: CallVideoView.Fit.Contain
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.color: st.accentColor
            border.width: 3
        }
        FaceBoxesLayer {
            anchors.fill: parent
            visible: st.boxesShown
            boxes: st.faceBoxes
        }
        Rectangle {
            objectName: "localCameraNameBadge"
            x: 4
            y: 4
            radius: 4
            color: st.accentColor
            width: nameText.implicitWidth + 12
            height: nameText.implicitHeight + 6
            Label {
                id: nameText
                anchors.centerIn: parent
                text: st.cameraName
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 11
                font.bold: true
            }
        }
        Rectangle {
            objectName: "localCameraReadyBadge"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 4
            radius: 4
            color: "#4CAF50"
            width: readyRow.implicitWidth + 12
            height: readyRow.implicitHeight + 6
            Row {
                id: readyRow
                anchors.centerIn: parent
                spacing: 4
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: "white"
                }
                Label {
                    text: "Ready"
                    color: "white"
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }
    }
}
