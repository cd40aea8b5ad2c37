import QtQuick
import Casoru.Ui
// A circular spinner in `primary` (or the given colour), turning without end.
CasoruArc {
    id: root
    property real size: 32
    property bool running: visible
    implicitWidth: size
    implicitHeight: size
    color: Ko.primary
    strokeWidth: 3
    span: 270
    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: root.running
    }
}
