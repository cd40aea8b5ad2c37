import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Features
// A camera's snapshot frames with the faces the recogniser finds drawn over
// them: a centred box with the frame's proportions, the frame stretched to
// fill it and the boxes of the last recognised frame on top.
//
// Interface:
//   notifier    the camera's FrameNotifier (CameraFrameService.notifierFor)
//   intervalMs  how often the newest frame goes to the recogniser
// The recogniser is asked only while the overlay is visible.
Item {
    id: overlay
    objectName: "streamFaceOverlay"

    property alias notifier: st.notifier
    property alias intervalMs: st.intervalMs
    readonly property alias overlayState: st

    StreamFaceOverlayState {
        id: st
        active: overlay.visible
    }

    Label {
        objectName: "streamWaiting"
        anchors.centerIn: parent
        visible: !frame.hasFrame
        text: "Waiting for live stream..."
        color: Ko.textMuted
    }

    Item {
        id: box
        objectName: "streamFaceBox"
        anchors.centerIn: parent
        visible: frame.hasFrame
        readonly property real ratio: st.aspectRatio
        width: Math.min(overlay.width, overlay.height * ratio)
        height: width / ratio

        SnapshotFrameView {
            id: frame
            objectName: "streamFrame"
            anchors.fill: parent
            notifier: st.notifier
            fill: SnapshotFrameView.Stretch
        }
        FaceBoxPainter {
            objectName: "streamFaces"
            anchors.fill: parent
            faces: st.faces
        }
    }
}
