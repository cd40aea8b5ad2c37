import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Features
// The live picture of a network or hardware camera in a tile of the cameras
// grid or the enlarged view: its stream address played when this computer
// can, else the camera's snapshot frames, scaled to cover the tile.
//
// Interface:
//   cameraId         the camera's `id`
//   markUnavailable  function (cameraId, isLocal), called once when the
//                    camera cannot be played (the screen's mark)
// Give the tile a stable identity ("network_" + cameraId, or
// "enlarged_network_" + cameraId) so a rebuilt grid keeps it.
Item {
    id: viewer
    objectName: "inlineCameraViewer"

    property alias cameraId: st.cameraId
    property var markUnavailable: null
    readonly property alias viewerState: st

    implicitWidth: 320
    implicitHeight: 180

    InlineCameraViewerState {
        id: st
        onCameraUnavailable: (id, isLocal) => {
            if (typeof viewer.markUnavailable === "function")
                viewer.markUnavailable(id, isLocal)
        }
    }

    Component.onCompleted: st.start()
    Component.onDestruction: st.close()

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 180
        visible: st.loading
        CasoruSpinner {
            objectName: "inlineCameraSpinner"
            anchors.centerIn: parent
        }
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 40
        visible: !st.loading && !st.showingFrames
        Label {
            objectName: "inlineCameraNoStream"
            anchors.centerIn: parent
            text: "Stream unavailable"
            color: Ko.textMuted
        }
    }

    Item {
        anchors.fill: parent
        visible: st.showingFrames
        clip: true

        SnapshotFrameView {
            id: frame
            objectName: "inlineCameraFrame"
            anchors.fill: parent
            notifier: st.frameNotifier
            fill: SnapshotFrameView.Cover
            visible: frame.hasFrame
        }
        Item {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 180
            visible: !frame.hasFrame
            Label {
                objectName: "inlineCameraWaiting"
                anchors.centerIn: parent
                text: "Waiting for live stream..."
                color: Ko.textMuted
            }
        }
        Label {
            objectName: "inlineCameraInvalid"
            anchors.centerIn: parent
            visible: frame.hasFrame && frame.invalid
            text: "Stream data invalid"
            color: Ko.danger
        }
    }
}
