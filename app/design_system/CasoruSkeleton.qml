import QtQuick
import Casoru.Ui
// A shimmering placeholder: a band of `border` sweeps over `surfaceAlt`.
Item {
    id: root
    property real radius: 8
    property real sweep
    implicitWidth: 120
    implicitHeight: 16
    clip: true
    // The gradient runs from 2v - 3 to 2v + 1 in box units (-1 left, 1 right).
    CasoruGradientRect {
        anchors.fill: parent
        radius: root.radius
        colors: [Ko.surfaceAlt, Ko.border, Ko.surfaceAlt]
        begin: Qt.point(2 * root.sweep - 3, 0)
        end: Qt.point(2 * root.sweep + 1, 0)
    }
    NumberAnimation on sweep {
        from: 0
        to: 1
        duration: 1200
        loops: Animation.Infinite
        running: root.visible && !CasoruTheme.reduceMotion
    }
}
