import QtQuick
import Qt5Compat.GraphicalEffects
import Casoru.Ui
import Casoru.Widgets

// The draggable in-app call window above every page, while a call is placed,
// connects or runs and the call console does not show it. A drag snaps it to
// the nearest corner or, released near the left or right edge, hides it
// there behind a small tab; a long press or a pinch changes its size; a tap
// brings the call console back. Without a call there is no window, and the
// page is shown as it is.
Item {
    id: root
    objectName: "floatingCallPiP"
    default property alias content: body.data
    readonly property FloatingCallPiPState pipState: pip

    Item {
        id: body
        anchors.fill: parent
    }

    // Where the window may go: 8 px in from the left, top and right, 96 px
    // from the bottom.
    Item {
        id: area
        x: 8
        y: 8
        width: Math.max(0, root.width - 16)
        height: Math.max(0, root.height - 8 - 96)
    }

    FloatingCallPiPState {
        id: pip
        areaWidth: area.width
        areaHeight: area.height
    }

    Item {
        id: frame
        objectName: "pipWindow"
        visible: pip.shown
        x: area.x + pip.x
        y: area.y + pip.y
        width: pip.width
        height: pip.height
        // Only a window on screen glides: while there is no call it still
        // follows the page's size, and a hidden glide would draw frames of
        // an unchanged page.
        readonly property bool animated: frame.visible && !pip.dragging && !CasoruTheme.reduceMotion
        Behavior on x { enabled: frame.animated; NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
        Behavior on y { enabled: frame.animated; NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
        Behavior on width { enabled: frame.animated; NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
        Behavior on height { enabled: frame.animated; NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }

        // Built only while the window shows: without a call its video
        // views, masked layer and shadow would load the media stack and
        // compile their shaders before the first page could settle.
        Loader {
            objectName: "pipContentLoader"
            anchors.fill: parent
            active: pip.shown
            sourceComponent: Component {
                Item {
                    id: content
                    // qmllint: ids of this file read in a component a Loader builds, which this qmllint cannot follow.
                    readonly property FloatingCallPiPState call: pip // qmllint disable unqualified
                    readonly property Item host: root // qmllint disable unqualified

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
            }
        }
    }
}
