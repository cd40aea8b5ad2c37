import QtQuick
import QtQuick.Controls
import Casoru.Ui
// A 44 × 44 icon button: a circle in round or pill designs, a rounded square otherwise.
Item {
    id: root
    property string icon: ""
    property var action: null
    property color iconColor: Ko.text
    property bool highlighted: false
    property string tooltip: ""
    property real iconSize: 20.24

    readonly property bool round: Ko.s.roundIcons || Ko.s.pill
    readonly property real radius: round ? width / 2 : Ko.s.controlRadius
    implicitWidth: 44
    implicitHeight: 44

    CasoruShadow {
        anchors.fill: parent
        visible: root.highlighted && Ko.s.glow
        shadow: Ko.glow
        radius: width / 2
    }
    Rectangle {
        id: body
        anchors.fill: parent
        radius: root.radius
        color: root.highlighted ? Ko.primarySoft : Ko.surfaceAlt
        border.color: root.round ? "transparent" : Ko.border
        border.width: root.round ? 0 : Ko.s.borderWidth
        // Only while drawn, like every change that animates.
        Behavior on color { enabled: !CasoruTheme.reduceMotion && body.visible; ColorAnimation { duration: 200 } }
        Behavior on radius { enabled: !CasoruTheme.reduceMotion && body.visible; NumberAnimation { duration: 200 } }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Ko.alpha(Ko.text, 0.10)
            opacity: tap.pressed ? 1 : 0
            Behavior on opacity { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 150 } }
        }
    }
    CasoruIcon {
        anchors.centerIn: parent
        source: root.icon
        size: root.iconSize
        color: root.iconColor
    }
    HoverHandler { id: hover }
    CasoruTap {
        id: tap
        // qmllint: a callback the user of this item hands in: a function, or null.
        onTapped: if (typeof root.action === "function") root.action() // qmllint disable type
        onLongPressed: if (root.tooltip !== "") tip.visible = true
    }
    CasoruFocusRing {
        id: keys
        objectName: "iconButtonFocus"
        enabled: typeof root.action === "function"
        radius: root.radius
        // qmllint: a callback the user of this item hands in: a function, or null.
        onActivated: root.action() // qmllint disable type
    }
    ToolTip {
        id: tip
        text: root.tooltip
        visible: (hover.hovered || keys.activeFocus) && root.tooltip !== ""
        delay: 500
    }
}
