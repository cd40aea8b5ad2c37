import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features
// The cameras tab: this computer's first webcam live, in the grid cell and
// enlarged, the face labels it watches for with their reference faces, and
// the faces the local recogniser finds while recognition is on, and the
// switch of the background watcher that alerts people about those faces.
Rectangle {
    id: root
    property var route
    objectName: "CamerasScreen"
    color: Ko.bg

    CamerasScreenState { id: cams }
    readonly property alias screenState: cams
    readonly property alias previewsState: previews

    AiConfigViewState {
        id: previews
        labels: cams.faceLabels
        userId: cams.userId
    }

    Component.onCompleted: cams.start()

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: "Cameras"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: content.implicitHeight + 48
        clip: true

        Column {
            id: content
            x: 24
            y: 16
            width: parent.width - 48
            spacing: 16

            Row {
                spacing: 8
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Face labels"
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pixelSize: 18
                    font.bold: true
                }
                Item {
                    width: 36
                    height: 36
                    CasoruIconButton {
                        objectName: "facePreviewsRefresh"
                        anchors.centerIn: parent
                        visible: !previews.loading
                        icon: "assets/icons/ui/refresh.svg"
                        tooltip: "Load/Refresh face pictures from cloud"
                        action: function() { previews.loadFacePreviews(true) }
                    }
                    CasoruSpinner {
                        objectName: "facePreviewsSpinner"
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        visible: previews.loading
                    }
                }
            }

            Label {
                visible: !cams.labelsLoading && cams.faceLabels.length === 0
                text: "No face labels yet. Add labelled face pictures to see them here."
                color: Ko.textMuted
                font.family: Ko.bodyFont
            }

            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: cams.faceLabels
                    delegate: FaceLabelChip {
                        id: chipDelegate
                        required property string modelData
                        objectName: "faceLabelChip_" + chipDelegate.modelData
                        label: chipDelegate.modelData
                        // Read again whenever the selections change.
                        // qmllint: an id of this file read in a delegate; the file stays unbound for the panel a Loader of another file builds.
                        selected: cams.selectedLabels !== undefined && cams.cameraKey !== "" && cams.isSelected(cams.cameraKey, chipDelegate.modelData) // qmllint disable unqualified
                        // qmllint: an id of this file read in a delegate; the file stays unbound for the panel a Loader of another file builds.
                        picture: previews.previews[chipDelegate.modelData] || ({}) // qmllint disable unqualified
                        // qmllint: an id of this file read in a delegate; the file stays unbound for the panel a Loader of another file builds.
                        onTapped: cams.toggleLabel(cams.cameraKey, chipDelegate.modelData) // qmllint disable unqualified
                    }
                }
            }

            Row {
                spacing: 12
                visible: !cams.noWebcam
                CasoruSwitch {
                    objectName: "recogniseSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    value: cams.recognising
                    changeAction: function(on) { cams.recognising = on }
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Recognise faces"
                    color: Ko.text
                    font.family: Ko.bodyFont
                }
            }

            Row {
                spacing: 12
                visible: !cams.noWebcam
                CasoruSwitch {
                    objectName: "backgroundDetectionSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    value: cams.backgroundDetection
                    changeAction: function(on) { cams.setBackgroundDetection(on) }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Label {
                        text: "Background AI"
                        color: Ko.text
                        font.family: Ko.bodyFont
                    }
                    Label {
                        objectName: "backgroundDetectionStatus"
                        text: cams.backgroundStatus
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                    }
                }
            }

            CasoruEmptyState {
                objectName: "noWebcamState"
                width: parent.width
                visible: cams.noWebcam
                title: "No webcam on this computer"
                subtitle: "Connect a webcam to watch it here."
                icon: "assets/icons/ui/videocam.svg"
            }

            Flow {
                width: parent.width
                spacing: 16
                visible: cams.hasWebcam

                LocalCameraViewer {
                    objectName: "gridViewer"
                    width: 400
                    height: 300
                    cameraId: cams.webcamId
                    cameraName: cams.webcamName
                    localDeviceId: cams.webcamDeviceId
                    renderer: cams.renderer
                    faces: cams.faces
                    showFaces: cams.recognising
                }

                StandaloneLocalCameraViewer {
                    objectName: "enlargedViewer"
                    width: Math.max(400, Math.min(content.width - 416, 640))
                    height: width * 3 / 4
                    cameraId: cams.webcamId
                    cameraName: cams.webcamName
                    localDeviceId: cams.webcamDeviceId
                    renderer: cams.renderer
                    faces: cams.faces
                    showFaces: cams.recognising
                    referencePanel: Component {
                        ReferenceFacesPanel {
                            // qmllint: an id of this file read in a component that a Loader of another file builds.
                            selectedLabels: cams.selectedLabels // qmllint disable unqualified
                            // qmllint: an id of this file read in a component that a Loader of another file builds.
                            references: previews.previews // qmllint disable unqualified
                        }
                    }
                }
            }

            Label {
                text: "AI Runners"
                color: Ko.text
                font.family: Ko.headingFont
                font.pixelSize: 18
                font.bold: true
            }
            AiRunnersView {
                width: parent.width
                height: 360
            }
        }
    }
}
