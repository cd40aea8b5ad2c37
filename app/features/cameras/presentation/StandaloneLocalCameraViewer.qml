import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features
// One of this computer's webcams enlarged: its video filling the view, the
// face boxes, and while faces are shown the reference-faces panel that the
// cameras screen builds for this camera.
Item {
    id: viewer
    objectName: "standaloneLocalCameraViewer"

    property alias cameraId: st.cameraId
    property alias cameraName: st.cameraName
    property alias localDeviceId: st.localDeviceId
    property alias renderer: st.renderer
    property alias faces: st.faces
    property alias showFaces: st.showFaces
    // Builds the panel; it gets cameraKey set.
    property Component referencePanel: null
    readonly property alias viewerState: st

    LocalCameraViewerState {
        id: st
        standalone: true
        viewWidth: viewer.width
        viewHeight: viewer.height
    }

    Column {
        anchors.centerIn: parent
        spacing: 8
        visible: st.phase !== LocalCameraViewerState.Live
        CasoruSpinner { anchors.horizontalCenter: parent.horizontalCenter }
        Label {
            objectName: "standaloneCameraLoading"
            anchors.horizontalCenter: parent.horizontalCenter
            text: st.loadingText
            textFormat: Text.PlainText
            color: Ko.textMuted
        }
    }

    Item {
        anchors.fill: parent
        visible: st.phase === LocalCameraViewerState.Live
        CallVideoView {
            objectName: "standaloneCameraVideo"
            anchors.fill: parent
            renderer: st.renderer as CallVideoRenderer
            mirror: false
            fit: CallVideoView.Fit.Cover
        }
        FaceBoxesLayer {
            anchors.fill: parent
            visible: st.boxesShown
            boxes: st.faceBoxes
        }
        Loader {
            id: panelLoader
            objectName: "referencePanelLoader"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 12
            active: st.showFaces && viewer.referencePanel !== null
            sourceComponent: viewer.referencePanel
        }
        // The panel the screen builds learns which camera it is for.
        Binding {
            target: panelLoader.item
            property: "cameraKey"
            value: st.cameraKey
            when: panelLoader.status === Loader.Ready
        }
    }
}
