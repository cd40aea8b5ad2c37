import QtQuick

// A new bubble's way in: over 180 ms it rises from a tenth of its height
// below its place and fades in (ease-out cubic). done() follows once, when
// the animation ends or when the bubble goes before it has. A bubble built
// with `play` false (one that is not new) stands in place at once and says
// nothing.
Item {
    id: root
    default property alias content: holder.data
    property bool play: true
    property real progress: 0
    property bool finished: false
    signal done()

    objectName: "bubbleEntrance"
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function finish() {
        if (root.finished)
            return
        root.finished = true
        root.done()
    }

    Item {
        id: holder
        width: root.width
        height: root.height
        y: (1 - root.progress) * 0.1 * root.height
        opacity: root.progress
    }
    NumberAnimation {
        id: entrance
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: 180
        easing.type: Easing.OutCubic
        onFinished: root.finish()
    }
    Component.onCompleted: {
        if (root.play) {
            entrance.start()
        } else {
            root.progress = 1
            root.finished = true
        }
    }
    Component.onDestruction: root.finish()
}
