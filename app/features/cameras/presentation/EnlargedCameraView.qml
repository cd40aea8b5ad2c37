import QtQuick
import Casoru.Ui
import Casoru.Features
// One camera as a full page over the cameras screen: its live picture in a
// box the user sizes (three presets, or the corner handle), the size line,
// the camera's stored facts, and a delete action.
//
// Interface:
//   camera          the screen's `enlarged` map of the camera (an own
//                   webcam's map holds its renderer)
//   faces, recognising, referencePanel   handed to the own webcam's viewer
//   closeRequested(), deleteRequested(cameraId)
Rectangle {
    id: page
    objectName: "enlargedCameraView"
    property var camera: ({})
    readonly property QtObject renderer: page.kind === CamerasScreenState.OwnWebcam ? (page.camera.renderer || null) : null
    property var faces: []
    property bool recognising: false
    property Component referencePanel: null
    readonly property alias viewState: st
    readonly property int kind: page.camera.tileKind === undefined ? -1 : page.camera.tileKind
    signal closeRequested()
    signal deleteRequested(string cameraId)
    color: Ko.bg

    EnlargedCameraViewState {
        id: st
        camera: page.camera
        pageWidth: page.width
        pageHeight: page.height
    }

    // Clicks stay on the page.
    MouseArea { anchors.fill: parent }

    Row {
        id: titleBar
        x: 12
        width: page.width - 24
        height: 56
        spacing: 8
        CasoruIconButton {
            objectName: "enlargedClose"
            anchors.verticalCenter: parent.verticalCenter
            icon: "assets/icons/ui/arrow_back.svg"
            tooltip: "Back"
            action: function () { page.closeRequested() }
        }
        Text {
            objectName: "enlargedTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, titleBar.width - 2 * 40 - (localTag.visible ? localTag.width : 0) - 4 * titleBar.spacing)
            text: page.camera.cameraName || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Ko.text
            font.family: Ko.headingFont
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        Rectangle {
            id: localTag
            objectName: "enlargedLocalTag"
            anchors.verticalCenter: parent.verticalCenter
            visible: st.isLocal
            width: localText.implicitWidth + 12
            height: localText.implicitHeight + 4
            radius: height / 2
            color: Ko.alpha(Ko.primary, 0.15)
            Text {
                id: localText
                anchors.centerIn: parent
                text: "Local"
                textFormat: Text.PlainText
                color: Ko.primary
                font.family: Ko.bodyFont
                font.pixelSize: 11
                font.weight: Font.Bold
            }
        }
        Item {
            width: Math.max(0, titleBar.width - x - deleteButton.width)
            height: 1
        }
        CasoruIconButton {
            id: deleteButton
            objectName: "enlargedDelete"
            anchors.verticalCenter: parent.verticalCenter
            icon: "assets/icons/ui/delete.svg"
            iconColor: Ko.danger
            tooltip: "Delete camera"
            action: function () { page.deleteRequested(page.camera.cameraId || "") }
        }
    }
    Rectangle {
        id: titleDivider
        anchors.top: titleBar.bottom
        width: page.width
        height: 1
        color: Ko.border
    }

    Flickable {
        id: scroller
        objectName: "enlargedScroll"
        anchors.top: titleDivider.bottom
        anchors.bottom: page.bottom
        width: page.width
        contentWidth: Math.max(width, body.width + 32)
        contentHeight: body.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            x: Math.max(16, (scroller.width - width) / 2)
            y: 16
            width: Math.max(box.width, Math.min(scroller.width - 32, 900))
            spacing: 12

            Rectangle {
                id: box
                objectName: "enlargedBox"
                anchors.horizontalCenter: parent.horizontalCenter
                width: st.boxWidth
                height: st.boxHeight
                radius: Ko.s.cardRadius
                color: "black"
                border.color: Ko.textMuted
                border.width: 1
                clip: true

                Loader {
                    objectName: "enlargedPicture"
                    anchors.fill: parent
                    anchors.margins: 1
                    sourceComponent: page.kind === CamerasScreenState.OwnWebcam ? ownViewer
                                   : page.kind === CamerasScreenState.RemoteWebcam ? remoteViewer
                                   : page.kind === CamerasScreenState.NetworkCamera ? networkViewer : null
                }
                Component {
                    id: ownViewer
                    StandaloneLocalCameraViewer {
                        objectName: "enlargedViewer"
                        // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                        cameraId: page.camera.cameraId || "" // qmllint disable unqualified
                        // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                        cameraName: page.camera.cameraName || "" // qmllint disable unqualified
                        // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                        localDeviceId: page.camera.deviceId || "" // qmllint disable unqualified
                        // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                        renderer: page.renderer // qmllint disable unqualified
                        // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                        faces: page.faces // qmllint disable unqualified
                        // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                        showFaces: page.recognising // qmllint disable unqualified
                        // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                        referencePanel: page.referencePanel // qmllint disable unqualified
                    }
                }
                Component {
                    id: remoteViewer
                    RemoteLocalCameraViewer {
                        objectName: "enlargedRemoteViewer"
                        // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                        cameraId: page.camera.cameraId || "" // qmllint disable unqualified
                        // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                        cameraName: page.camera.cameraName || "" // qmllint disable unqualified
                        // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                        hostDeviceId: page.camera.hostDeviceId || "" // qmllint disable unqualified
                        // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                        hostDeviceName: page.camera.hostDeviceName || "" // qmllint disable unqualified
                    }
                }
                Component {
                    id: networkViewer
                    InlineCameraViewer {
                        // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                        cameraId: page.camera.cameraId || "" // qmllint disable unqualified
                    }
                }

                // The corner handle: the box follows the drag.
                Rectangle {
                    id: handle
                    objectName: "enlargedResizeHandle"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    width: 32
                    height: 32
                    radius: 4
                    color: Ko.alpha(Ko.surface, 0.85)
                    CasoruIcon {
                        anchors.centerIn: parent
                        source: "assets/icons/ui/resize.svg"
                        size: 20
                        color: Ko.text
                    }
                    MouseArea {
                        property point last
                        anchors.fill: parent
                        cursorShape: Qt.SizeFDiagCursor
                        preventStealing: true
                        onPressed: function (mouse) { last = mapToItem(page, mouse.x, mouse.y) }
                        onPositionChanged: function (mouse) {
                            const p = mapToItem(page, mouse.x, mouse.y)
                            st.dragBy(p.x - last.x, p.y - last.y)
                            last = p
                        }
                    }
                }
            }

            Flow {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, presets.implicitWidth)
                spacing: 8
                Row {
                    id: presets
                    spacing: 8
                    Repeater {
                        model: st.presetLabels
                        delegate: CasoruButton {
                            required property int index
                            required property string modelData
                            objectName: "enlargedPreset:" + index
                            label: modelData
                            variant: "secondary"
                            size: "sm"
                            action: function () { st.applyPreset(index) }
                        }
                    }
                }
            }
            Text {
                objectName: "enlargedSizeText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: st.sizeText
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width)
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: "Drag the bottom-right corner to resize, or use the preset buttons above"
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 12
            }

            // The camera's stored facts.
            KoSurface {
                id: facts
                objectName: "enlargedFacts"
                width: parent.width
                padding: 14
                Column {
                    width: facts.width - 2 * facts.padding
                    spacing: 8
                    Repeater {
                        model: [st.firstLine, st.secondLine]
                        delegate: Row {
                            id: factLine
                            required property int index
                            required property var modelData
                            spacing: 24
                            Repeater {
                                model: factLine.modelData
                                delegate: Text {
                                    required property int index
                                    required property string modelData
                                    // qmllint: the page read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                                    objectName: "enlargedFact:" + factLine.index + ":" + index // qmllint disable unqualified
                                    text: modelData
                                    textFormat: Text.PlainText
                                    color: Ko.text
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 13
                                }
                            }
                        }
                    }
                    Row {
                        spacing: 8
                        Repeater {
                            model: st.badges
                            delegate: Rectangle {
                                id: pill
                                required property var modelData
                                objectName: "enlargedBadge:" + pill.modelData.label
                                readonly property string text: pill.modelData.text
                                readonly property bool positive: pill.modelData.positive
                                width: pillText.implicitWidth + 16
                                height: pillText.implicitHeight + 6
                                radius: height / 2
                                color: pill.positive ? Ko.alpha(Ko.success, 0.2) : Ko.alpha(Ko.textMuted, 0.18)
                                Text {
                                    id: pillText
                                    anchors.centerIn: parent
                                    text: pill.text
                                    textFormat: Text.PlainText
                                    color: pill.positive ? Ko.success : Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
