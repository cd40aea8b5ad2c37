import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// The body of the face and of the object detection page: the picked photo
// whole, with what the recogniser found drawn over it, the summary under
// it, and the two ways to take a photo.
Rectangle {
    id: root
    property var route
    property int kind: DetectionPageState.Faces
    property color tint: "#22B07D"
    readonly property alias state: st

    color: Ko.bg

    DetectionPageState {
        id: st
        kind: root.kind
    }

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: st.title
        fill: root.tint
        ink: "white"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }
    Item {
        id: area
        anchors.top: bar.bottom
        anchors.bottom: statusLine.visible ? statusLine.top : buttons.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16

        Text {
            objectName: "detectionIntro"
            anchors.centerIn: parent
            width: parent.width
            visible: !st.hasImage
            text: st.intro
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: Ko.bodyFont
            font.pixelSize: 15
            color: Ko.textMuted
        }
        DetectionOverlay {
            objectName: "detectionOverlay"
            readonly property real fitWidth: Math.min(area.width, area.height * st.aspect)
            anchors.centerIn: parent
            width: Math.max(0, fitWidth)
            height: st.aspect > 0 ? Math.max(0, fitWidth / st.aspect) : 0
            visible: st.hasImage
            picture: st.picture
            boxes: st.boxes
        }
    }
    Item {
        id: statusLine
        objectName: "detectionStatusLine"
        anchors.bottom: buttons.top
        anchors.bottomMargin: 12
        width: parent.width
        height: 28
        visible: st.status !== ""
        Row {
            anchors.centerIn: parent
            spacing: 8
            visible: st.busy
            CasoruSpinner {
                anchors.verticalCenter: parent.verticalCenter
                size: 16
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Detecting…"
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 14
                color: Ko.text
            }
        }
        Text {
            objectName: "detectionStatus"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: !st.busy
            text: st.status
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.family: Ko.bodyFont
            font.pixelSize: 14
            color: Ko.text
        }
    }
    Row {
        id: buttons
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        x: 16
        width: parent.width - 32
        spacing: 12
        CasoruButton {
            objectName: "detectionPickPhoto"
            width: (buttons.width - buttons.spacing) / 2
            label: "Pick photo"
            variant: "ghost"
            icon: "assets/icons/ui/photo_library.svg"
            action: st.busy ? null : function () { st.pick("gallery") }
        }
        CasoruButton {
            objectName: "detectionCamera"
            width: (buttons.width - buttons.spacing) / 2
            label: "Camera"
            icon: "assets/icons/ui/photo_camera.svg"
            action: st.busy ? null : function () { st.pick("camera") }
        }
    }
}
