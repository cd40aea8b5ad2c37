import QtQuick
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

        // Made only while the window shows, from a file of its own: its video
        // views, masked layer and shadow import the media and effects modules
        // and compile their shaders, which no page without a call needs, and
        // a component written here would import them with this file.
        Loader {
            objectName: "pipContentLoader"
            anchors.fill: parent
            active: pip.shown
            Component.onCompleted: setSource("FloatingCallPiPContent.qml", { call: pip, host: root })
        }
    }
}
