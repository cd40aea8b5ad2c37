import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features
// The live picture of a webcam that another computer of the account shares,
// as one tile of the cameras grid.
//
// Interface (set these, nothing else):
//   cameraId        the camera's `id` ("local_<device id>" for a shared webcam)
//   cameraName      shown on the tile
//   hostDeviceId    the sharing computer's device id; only that computer's
//                   answers are heard
//   hostDeviceName  the sharing computer's name ("" when not known)
// The tile owns its viewing session: it starts when the tile is created and
// ends at the host when the tile is destroyed. Give the tile a stable
// identity ("remote_" + cameraId) so a rebuilt grid keeps its session.
// `viewerState` is read-only, for tests and for a screen that needs the state.
Item {
    id: viewer
    objectName: "remoteLocalCameraViewer"

    property alias cameraId: st.cameraId
    property alias cameraName: st.cameraName
    property alias hostDeviceId: st.hostDeviceId
    property alias hostDeviceName: st.hostDeviceName
    readonly property alias viewerState: st

    implicitWidth: 320
    implicitHeight: 200

    RemoteLocalCameraViewerState {
        id: st
    }

    Component.onCompleted: st.start()

    Rectangle {
        anchors.fill: parent
        color: Ko.surfaceAlt
        radius: Ko.s.cardRadius
        border.color: Ko.border
        border.width: 1
        visible: st.phase !== RemoteLocalCameraViewerState.Video
    }

    Column {
        anchors.centerIn: parent
        spacing: 8
        visible: st.phase === RemoteLocalCameraViewerState.Initializing
        CasoruSpinner { anchors.horizontalCenter: parent.horizontalCenter }
        Label {
            objectName: "remoteCameraInitializing"
            anchors.horizontalCenter: parent.horizontalCenter
            text: st.initializingText
            textFormat: Text.PlainText
            color: Ko.textMuted
        }
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 24
        spacing: 6
        visible: st.phase === RemoteLocalCameraViewerState.Error
        CasoruIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 36
            source: "assets/icons/ui/videocam_off.svg"
            color: Ko.danger
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: st.cameraName
            textFormat: Text.PlainText
            color: Ko.text
            font.bold: true
        }
        Label {
            objectName: "remoteCameraError"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: st.errorText
            textFormat: Text.PlainText
            color: Ko.danger
        }
        CasoruButton {
            objectName: "remoteCameraRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Retry"
            size: "sm"
            action: () => st.retry()
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 8
        visible: st.phase === RemoteLocalCameraViewerState.Connecting
        CasoruSpinner { anchors.horizontalCenter: parent.horizontalCenter }
        Label {
            objectName: "remoteCameraConnecting"
            anchors.horizontalCenter: parent.horizontalCenter
            text: st.connectingText
            textFormat: Text.PlainText
            color: Ko.text
        }
        Label {
            objectName: "remoteCameraConnectingHost"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: st.hostText !== ""
            text: st.hostText
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.pixelSize: 12
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 8
        visible: st.phase === RemoteLocalCameraViewerState.Waiting
        CasoruSpinner { anchors.horizontalCenter: parent.horizontalCenter }
        Label {
            objectName: "remoteCameraWaiting"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Waiting for video stream..."
            color: Ko.text
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: st.cameraName
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.pixelSize: 12
        }
    }

    Rectangle {
        id: live
        objectName: "remoteCameraLive"
        anchors.fill: parent
        visible: st.phase === RemoteLocalCameraViewerState.Video
        color: "black"

        CallVideoView {
            objectName: "remoteCameraVideo"
            anchors.fill: parent
            renderer: st.renderer as CallVideoRenderer
            mirror: false
            fit: CallVideoView.Fit.Contain
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.color: "#2196F3"
            border.width: 3
        }
        Rectangle {
            objectName: "remoteCameraNameBadge"
            x: 6
            y: 6
            radius: 4
            color: "#99000000"
            width: nameRow.implicitWidth + 12
            height: nameRow.implicitHeight + 6
            Row {
                id: nameRow
                anchors.centerIn: parent
                spacing: 4
                CasoruIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 14
                    source: "assets/icons/ui/cloud_upload.svg"
                    color: "white"
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: st.cameraName
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }
        Label {
            objectName: "remoteCameraHost"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 8
            visible: st.hostText !== ""
            text: st.hostText
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 11
        }
        Row {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 6
            spacing: 6
            Rectangle {
                objectName: "remoteCameraVideoToggle"
                width: 28
                height: 28
                radius: 14
                color: "#99000000"
                CasoruIcon {
                    anchors.centerIn: parent
                    size: 18
                    source: st.videoEnabled ? "assets/icons/ui/videocam.svg" : "assets/icons/ui/videocam_off.svg"
                    color: st.videoEnabled ? "white" : "#F44336"
                }
                CasoruTap { onTapped: st.toggleVideo() }
            }
            Rectangle {
                objectName: "remoteCameraAudioToggle"
                width: 28
                height: 28
                radius: 14
                color: "#99000000"
                CasoruIcon {
                    anchors.centerIn: parent
                    size: 16
                    source: "assets/icons/mic.svg"
                    color: st.audioEnabled ? "white" : "#9E9E9E"
                }
                // Crossed out while off.
                Rectangle {
                    anchors.centerIn: parent
                    width: 2
                    height: 20
                    rotation: 45
                    color: "#9E9E9E"
                    visible: !st.audioEnabled
                }
                CasoruTap { onTapped: st.toggleAudio() }
            }
            Rectangle {
                objectName: "remoteCameraP2pBadge"
                anchors.verticalCenter: parent.verticalCenter
                radius: 4
                color: "#2196F3"
                width: p2pRow.implicitWidth + 10
                height: 22
                Row {
                    id: p2pRow
                    anchors.centerIn: parent
                    spacing: 4
                    CasoruIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 12
                        source: "assets/icons/wifi.svg"
                        color: "white"
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "P2P"
                        color: "white"
                        font.pixelSize: 11
                        font.bold: true
                    }
                }
            }
        }
    }
}
