pragma ComponentBehavior: Bound
import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// "Take Picture": a webcam's live picture, the webcam to use when there are
// several, and "Capture", which closes the page with the picture.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property alias previewArea: boundary
    objectName: "CameraCaptureScreen"
    color: Ko.bg

    CameraCaptureScreenState {
        id: st
        videoSink: video.videoSink
    }
    Component.onCompleted: st.route = (root.route && root.route.screen !== undefined) ? root.route : null

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: "Take Picture"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: st.cancel()
    }

    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16

        CasoruSpinner {
            objectName: "captureSpinner"
            anchors.centerIn: parent
            visible: st.loading
            size: 28
        }

        Column {
            objectName: "captureError"
            anchors.centerIn: parent
            visible: !st.loading && st.errorText !== ""
            spacing: 14
            Text {
                objectName: "captureErrorText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: st.errorText
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 15
            }
            CasoruButton {
                objectName: "captureRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Retry"
                icon: "assets/icons/ui/refresh.svg"
                action: function () { st.start() }
            }
        }

        Column {
            objectName: "capturePreview"
            anchors.fill: parent
            visible: !st.loading && st.errorText === ""
            spacing: 14

            Item {
                id: previewSpace
                width: parent.width
                height: parent.height - (selector.visible ? selector.height + parent.spacing : 0)
                        - buttons.height - parent.spacing
                // The 16:9 box that is captured, as large as fits.
                Rectangle {
                    id: boundary
                    objectName: "captureBoundary"
                    readonly property real fitWidth: Math.min(previewSpace.width, previewSpace.height * 16 / 9)
                    anchors.centerIn: parent
                    width: Math.floor(fitWidth)
                    height: Math.floor(fitWidth * 9 / 16)
                    color: "black"
                    VideoFrameItem {
                        id: video
                        objectName: "captureVideo"
                        anchors.fill: parent
                        visible: st.streamReady
                    }
                    Text {
                        objectName: "captureWaiting"
                        anchors.centerIn: parent
                        visible: !st.streamReady
                        text: "Waiting for camera..."
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                }
            }

            Column {
                id: selector
                objectName: "cameraSelector"
                width: parent.width
                visible: st.cameras.length >= 2
                spacing: 6
                Text {
                    text: "Camera:"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                CasoruDropdown {
                    objectName: "cameraPicker"
                    width: parent.width
                    enabled: !st.loading
                    items: st.cameras
                    itemLabel: function (cam) { return cam.label }
                    value: {
                        for (let i = 0; i < st.cameras.length; ++i) {
                            if (st.cameras[i].deviceId === st.preferredDeviceId)
                                return st.cameras[i]
                        }
                        return undefined
                    }
                    changeAction: function (cam) { st.switchTo(cam.deviceId) }
                }
            }

            Row {
                id: buttons
                width: parent.width
                spacing: 12
                CasoruButton {
                    objectName: "captureCancel"
                    width: (parent.width - parent.spacing) / 2
                    label: "Cancel"
                    variant: "ghost"
                    action: function () { st.cancel() }
                }
                CasoruButton {
                    objectName: "captureTake"
                    width: (parent.width - parent.spacing) / 2
                    label: "Capture"
                    icon: "assets/icons/ui/photo_camera.svg"
                    action: function () { st.capture(boundary) }
                }
            }
        }
    }
}
