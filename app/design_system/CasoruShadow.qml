import QtQuick
import Casoru.Ui
// The shadow of the box it fills: put it behind the box, anchored to it.
// `shadow` is one of Ko.shadowSm / shadowMd / shadowLg / glow, or any
// {color, dx, dy, blur, spread}.
Item {
    id: root
    property var shadow: ({})
    property real radius: 0
    CasoruBoxShadow {
        id: painted
        readonly property real spread: root.shadow && root.shadow.spread ? root.shadow.spread : 0
        shadow: root.shadow ? root.shadow : ({})
        radius: root.radius
        x: (root.shadow && root.shadow.dx ? root.shadow.dx : 0) - spread - margin
        y: (root.shadow && root.shadow.dy ? root.shadow.dy : 0) - spread - margin
        width: root.width + 2 * (spread + margin)
        height: root.height + 2 * (spread + margin)
    }
}
