import QtQuick
import Casoru.Ui
// The surface cards and panels are drawn on. Put content inside it;
// `padding` is kept around the content.
Item {
    id: root
    default property alias content: inner.data
    property real padding: 16
    property bool highlighted: false
    property color fill: "transparent"        // transparent: the design's own
    property color borderColor: "transparent" // transparent: the design's own
    property var action: null                 // tap action
    // What lies behind the surface; glass designs blur it under the fill.
    property Item backdrop: null

    readonly property var s: Ko.s
    readonly property real radius: s.cardRadius
    readonly property color drawnBorder: borderColor.a > 0 ? borderColor : highlighted ? Ko.primary : Ko.border
    readonly property real drawnBorderWidth: s.borderWidth + (highlighted ? 0.5 : 0)
    readonly property color drawnFill: fill.a > 0 ? fill : s.glass ? Ko.glass : Ko.surface
    readonly property var shadow: highlighted && s.glow ? Ko.glow : s.glass ? null : Ko.shadowSm

    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding

    CasoruShadow {
        anchors.fill: parent
        visible: root.shadow !== null
        shadow: root.shadow || ({})
        radius: root.radius
    }
    // Only glass designs make the blur at all.
    Loader {
        anchors.fill: parent
        active: root.s.glass
        sourceComponent: Component {
            CasoruBackdropBlur {
                objectName: "surfaceBackdrop"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                backdrop: root.backdrop // qmllint disable unqualified
                sigma: root.s.blurSigma // qmllint disable unqualified
                radius: root.radius // qmllint disable unqualified
            }
        }
    }
    Rectangle {
        id: body
        objectName: "surfaceBody"
        anchors.fill: parent
        radius: root.radius
        color: root.drawnFill
        border.color: root.drawnBorder
        border.width: root.drawnBorderWidth
    }
    // Ink under the content: a tap shows through it.
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Ko.alpha(Ko.text, 0.08)
        opacity: tap.pressed && typeof root.action === "function" ? 1 : 0
        Behavior on opacity { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 200 } }
    }
    // Before the content, so Tab reaches the surface before what it holds.
    CasoruFocusRing {
        objectName: "surfaceFocus"
        enabled: typeof root.action === "function"
        radius: root.radius
        // qmllint: a callback the user of this item hands in: a function, or null.
        onActivated: root.action() // qmllint disable type
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: root.padding
    }
    // Velocity's second, faint edge over the content.
    Rectangle {
        anchors.fill: parent
        visible: root.s.design === 3
        radius: root.radius
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.05)
        border.width: 1
    }
    CasoruTap {
        id: tap
        enabled: typeof root.action === "function"
        // qmllint: a callback the user of this item hands in: a function, or null.
        onTapped: root.action() // qmllint disable type
    }
}
