import QtQuick
import Qt5Compat.GraphicalEffects
import Casoru.Ui
import Casoru.Widgets

// What the floating call window shows: the call's video (or a phone icon)
// with its rounded mask and shadow, the own camera's thumbnail, and the tab
// that stays on screen while the window is tucked behind an edge.
Item {
    id: content
    // Set by the window's loader before the content is completed.
    required property FloatingCallPiPState call
    // The item drags are measured in: the window's own, which does not move with it.
    required property Item host

    CasoruShadow {
        anchors.fill: box
        visible: content.call.hiddenEdge === 0
        shadow: Ko.shadowMd
        radius: box.radius
    }
    Rectangle {
        id: box
        objectName: "pipBox"
        anchors.fill: parent
        visible: content.call.hiddenEdge === 0
        radius: content.call.radius
        color: "#0e1013"
        clip: true
        // The video is square; the mask rounds it with the box.
        layer.enabled: true
        layer.effect: OpacityMask {
            // qmllint: an id of this file read in the effect's own component, which this qmllint cannot follow.
            maskSource: Rectangle {
                width: box.width // qmllint disable unqualified
                height: box.height // qmllint disable unqualified
                radius: box.radius // qmllint disable unqualified
            }
        }

        CallVideoView {
            objectName: "pipMainVideo"
            anchors.fill: parent
            visible: content.call.mainShown
            renderer: content.call.mainShown ? content.call.mainRenderer : null
            mirror: content.call.mainMirrored
            fit: content.call.mainFitContain ? CallVideoView.Fit.Contain : CallVideoView.Fit.Cover
        }
        CasoruIcon {
            objectName: "pipPhoneIcon"
            anchors.centerIn: parent
            visible: !content.call.mainShown
            source: "assets/icons/call.svg"
            size: 30
            color: "white"
        }
        Rectangle {
            objectName: "pipThumbnail"
            visible: content.call.thumbnailShown
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 6
            width: content.call.thumbnailWidth
            height: content.call.thumbnailWidth * 1.3
            radius: box.radius / 2
            color: "#0e1013"
            border.color: Qt.rgba(1, 1, 1, 0.35)
            border.width: 1
            clip: true
            CallVideoView {
                anchors.fill: parent
                anchors.margins: 1
                renderer: content.call.thumbnailShown ? content.call.thumbnailRenderer : null
                mirror: !content.call.mainMirrored
            }
        }

        MouseArea {
            id: touch
            objectName: "pipTouch"
            anchors.fill: parent
            property point last
            property bool moved: false
            pressAndHoldInterval: 500
            onPressed: (mouse) => {
                touch.last = touch.mapToItem(content.host, mouse.x, mouse.y)
                touch.moved = false
            }
            onPositionChanged: (mouse) => {
                const p = touch.mapToItem(content.host, mouse.x, mouse.y)
                if (!touch.moved && Math.abs(p.x - touch.last.x) + Math.abs(p.y - touch.last.y) < 4)
                    return
                if (!touch.moved) {
                    touch.moved = true
                    content.call.gestureStart()
                }
                content.call.dragBy(p.x - touch.last.x, p.y - touch.last.y)
                touch.last = p
            }
            onReleased: if (touch.moved) content.call.gestureEnd()
            onCanceled: if (touch.moved) content.call.gestureEnd()
            onClicked: if (!touch.moved) content.call.tap()
            onPressAndHold: if (!touch.moved) content.call.longPress()
        }
        PinchHandler {
            id: pinchHandler
            target: null
            onActiveChanged: pinchHandler.active ? content.call.gestureStart() : content.call.gestureEnd()
            onActiveScaleChanged: if (pinchHandler.active) content.call.pinch(pinchHandler.activeScale)
        }
        Accessible.role: Accessible.Button
        Accessible.name: "Return to call"
    }

    // Hidden at an edge: the strip that stays on screen holds a tab.
    MouseArea {
        objectName: "pipHandle"
        anchors.fill: parent
        visible: content.call.hiddenEdge !== 0
        onClicked: content.call.tapHandle()
        Rectangle {
            objectName: "pipTab"
            width: 26
            height: 64
            anchors.verticalCenter: parent.verticalCenter
            x: content.call.hiddenEdge === 1 ? parent.width - width : 0
            color: "#1c1f24"
            radius: 14
            // Square on the side that meets the screen's edge.
            Rectangle {
                width: 14
                height: parent.height
                x: content.call.hiddenEdge === 1 ? 0 : parent.width - width
                color: parent.color
            }
            CasoruIcon {
                objectName: "pipChevron"
                anchors.centerIn: parent
                source: "assets/icons/ui/chevron_right.svg"
                size: 22
                color: "white"
                rotation: content.call.hiddenEdge === 1 ? 0 : 180
            }
        }
    }
}
