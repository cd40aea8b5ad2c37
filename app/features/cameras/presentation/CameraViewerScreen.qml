import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features
// One camera live: WebRTC with its host, else the network streams, else the
// camera's snapshot frames with the faces found in them.
Item {
    id: root
    property var route
    objectName: "CameraViewerScreen"
    readonly property alias screenState: st

    CameraViewerScreenState {
        id: st
    }

    Component.onCompleted: {
        st.route = (root.route && root.route.name !== undefined) ? root.route : null
        st.open()
        // The chain starts once the page has been drawn.
        Qt.callLater(() => st.load())
    }
    Component.onDestruction: st.close()

    component Centred: Label {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        color: Ko.text
    }

    DashboardScaffold {
        anchors.fill: parent
        title: st.title
        currentRoute: "/dashboard/camera"
        hideBottomNav: true
        body: Item {
            objectName: "cameraViewerBody"

            CasoruSpinner {
                objectName: "cameraViewerSpinner"
                anchors.centerIn: parent
                size: 28
                visible: st.body === CameraViewerScreenState.Loading
            }

            Centred {
                objectName: "cameraViewerError"
                visible: st.body === CameraViewerScreenState.Error
                text: st.errorText
                color: Ko.danger
            }

            Rectangle {
                objectName: "cameraViewerRtc"
                anchors.fill: parent
                color: "black"
                visible: st.body === CameraViewerScreenState.WebRtc

                CallVideoView {
                    objectName: "cameraViewerVideo"
                    anchors.fill: parent
                    visible: st.rtcView === CameraViewerScreenState.RtcVideo
                    renderer: st.renderer as CallVideoRenderer
                    fit: CallVideoView.Fit.Cover
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 12
                    visible: st.rtcView === CameraViewerScreenState.RtcConnecting
                    CasoruSpinner {
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: 28
                    }
                    Label {
                        objectName: "cameraViewerConnecting"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: st.connectingText
                        textFormat: Text.PlainText
                        color: "white"
                        opacity: 0.7
                    }
                }
                Label {
                    objectName: "cameraViewerRtcUnavailable"
                    anchors.centerIn: parent
                    visible: st.rtcView === CameraViewerScreenState.RtcUnavailable
                    text: "WebRTC stream unavailable"
                    color: "white"
                }

                Rectangle {
                    objectName: "cameraViewerControls"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.rightMargin: 20
                    anchors.bottomMargin: 20
                    width: controls.implicitWidth + 16
                    height: controls.implicitHeight + 12
                    radius: 8
                    color: Qt.rgba(0, 0, 0, 0.7)
                    Row {
                        id: controls
                        anchors.centerIn: parent
                        spacing: 8
                        Item {
                            objectName: "cameraViewerVideoToggle"
                            width: 36
                            height: 36
                            ToolTip.visible: videoHover.hovered
                            ToolTip.text: "Toggle Video"
                            CasoruIcon {
                                objectName: "cameraViewerVideoIcon"
                                anchors.centerIn: parent
                                size: 24
                                source: st.videoEnabled ? "assets/icons/ui/videocam.svg" : "assets/icons/ui/videocam_off.svg"
                                color: st.videoEnabled ? "white" : "#F44336"
                            }
                            HoverHandler {
                                id: videoHover
                            }
                            CasoruTap {
                                onTapped: st.toggleVideo()
                            }
                        }
                        Item {
                            objectName: "cameraViewerAudioToggle"
                            width: 36
                            height: 36
                            ToolTip.visible: audioHover.hovered
                            ToolTip.text: "Toggle Audio (Not yet supported)"
                            CasoruIcon {
                                objectName: "cameraViewerAudioIcon"
                                anchors.centerIn: parent
                                size: 24
                                source: st.audioEnabled ? "assets/icons/mic.svg" : "assets/icons/ui/mic_off.svg"
                                color: st.audioEnabled ? "white" : "#9E9E9E"
                            }
                            HoverHandler {
                                id: audioHover
                            }
                            CasoruTap {
                                onTapped: st.toggleAudio()
                            }
                        }
                    }
                }
            }

            StreamFaceOverlay {
                objectName: "cameraViewerFrames"
                anchors.fill: parent
                visible: st.body === CameraViewerScreenState.Frames
                notifier: st.frameNotifier
                intervalMs: 600
            }

            Centred {
                objectName: "cameraViewerNoFrames"
                visible: st.body === CameraViewerScreenState.FramesUnavailable
                text: "Live stream unavailable"
            }

            Centred {
                objectName: "cameraViewerNoStream"
                visible: st.body === CameraViewerScreenState.StreamUnavailable
                text: "Stream unavailable"
            }
        }
    }
}
