import QtQuick
import Casoru.Ui

// A thin bar that runs while a list loads; the list stays visible under it.
Item {
    id: bar
    property bool running: visible
    objectName: "thinProgress"
    height: 2
    clip: true
    Rectangle {
        anchors.fill: parent
        color: Ko.alpha(Ko.primary, 0.2)
    }
    Rectangle {
        id: runner
        width: bar.width * 0.3
        height: bar.height
        color: Ko.primary
        NumberAnimation on x {
            running: bar.running && !CasoruTheme.reduceMotion
            loops: Animation.Infinite
            from: -runner.width
            to: bar.width
            duration: 1100
        }
    }
}
