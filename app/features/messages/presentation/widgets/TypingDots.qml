pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Features

// Three dots that brighten and fade one after another, a third of a cycle
// apart, for as long as they are shown.
Row {
    id: root
    property color color: "white"
    property real t

    objectName: "typingDots"
    spacing: 2

    NumberAnimation on t {
        from: 0
        to: 1
        duration: TypingDotsTimeline.cycleMs
        loops: Animation.Infinite
        running: true
    }
    Repeater {
        model: 3
        delegate: Rectangle {
            required property int index
            objectName: "typingDot:" + index
            width: 4
            height: 4
            radius: 2
            color: root.color
            opacity: TypingDotsTimeline.dotOpacity(root.t, index)
        }
    }
}
