import QtQuick
import Casoru.Ui

// A white progress ring: filled to `value` (0..1), or turning without end
// while the amount is not known (a negative value).
Item {
    id: root
    property real size: 34
    property real value: -1
    property color color: "white"
    readonly property bool indeterminate: value < 0
    onIndeterminateChanged: if (!indeterminate) arc.rotation = 0
    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    CasoruArc {
        anchors.fill: parent
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.3)
        strokeWidth: 3
        span: 360
        visible: !root.indeterminate
    }
    CasoruArc {
        id: arc
        anchors.fill: parent
        color: root.color
        strokeWidth: 3
        span: root.indeterminate ? 270 : Math.max(1, Math.min(1, root.value) * 360)
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.indeterminate && root.visible
        }
    }
}
