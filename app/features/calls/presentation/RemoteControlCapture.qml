import QtQuick
import Casoru.Features

// Wraps the peer's picture. While this side controls the peer's screen, the
// pointer, the wheel and the keys over the picture go to the peer; at any
// other time the picture is shown alone and keys reach the application.
Item {
    id: root
    default property alias content: body.data
    readonly property bool controlling: capture.controlling

    RemoteControlCaptureState {
        id: capture
        onControllingChanged: if (capture.controlling && root.visible) surface.forceActiveFocus()
    }

    Item {
        id: body
        anchors.fill: parent
    }

    MouseArea {
        id: surface
        objectName: "remoteControlCapture"
        anchors.fill: parent
        enabled: capture.controlling
        visible: capture.controlling
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        cursorShape: Qt.CrossCursor
        focus: capture.controlling
        onWidthChanged: capture.setSurfaceSize(width, height)
        onHeightChanged: capture.setSurfaceSize(width, height)
        Component.onCompleted: capture.setSurfaceSize(width, height)
        onPositionChanged: (mouse) => capture.pointerMoved(mouse.x, mouse.y)
        onPressed: (mouse) => {
            surface.forceActiveFocus()
            capture.pointerPressed(mouse.buttons | mouse.button, mouse.x, mouse.y)
        }
        onReleased: (mouse) => capture.pointerReleased(mouse.x, mouse.y)
        onWheel: (wheel) => capture.wheel(wheel.pixelDelta.x, wheel.pixelDelta.y,
                                          wheel.angleDelta.x, wheel.angleDelta.y)
        Keys.onPressed: (event) => { event.accepted = capture.keyPressed(event.key, event.text) }
        Keys.onReleased: (event) => { event.accepted = capture.keyReleased(event.key, event.isAutoRepeat) }
    }
}
