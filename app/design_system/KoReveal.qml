import QtQuick
import Casoru.Ui
// Content that fades in while rising 16 px into place, once, after `delay`
// ms. A staggered reveal waits 60 ms per index, at most 360 ms. With reduced
// motion the content is simply there.
Item {
    id: root
    default property alias content: holder.data
    property int delay: staggerIndex >= 0 ? Math.min(60 * staggerIndex, 360) : 0
    property int staggerIndex: -1
    property real progress: CasoruTheme.reduceMotion ? 1 : 0
    readonly property bool started: played
    property bool played: false

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: root.width
        height: root.height
        opacity: Math.max(0, Math.min(1, root.progress))
        transform: Translate { y: (1 - root.progress) * 16 }
    }
    CasoruDelay {
        id: wait
        interval: root.delay
        onFired: {
            root.played = true
            entrance.start()
        }
    }
    NumberAnimation {
        id: entrance
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: 220
        easing.type: Easing.OutCubic
    }
    Component.onCompleted: if (!CasoruTheme.reduceMotion) wait.start()
}
