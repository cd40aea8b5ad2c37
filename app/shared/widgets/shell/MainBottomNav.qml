import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
// The bottom bar: icons only (each destination keeps its label as its
// name and shows it as a tooltip), the page's destination marked in a
// soft pill.
Item {
    id: root
    property string currentRoute: ""
    // An item of the page, to find the tab shell it lives in.
    property Item anchorItem: root
    readonly property alias navState: nav

    objectName: "mainBottomNav"
    implicitHeight: 66
    height: 66

    MainBottomNavState {
        id: nav
        currentRoute: root.currentRoute
        anchor: root.anchorItem
    }

    CasoruShadow {
        anchors.fill: bar
        shadow: ({ color: Ko.alpha("#000000", Ko.dark ? 0.35 : 0.10), dx: 0, dy: -2, blur: 18, spread: 0 })
        radius: 24
    }
    // Rounded top corners only: the box reaches past the bottom edge.
    Item {
        id: bar
        anchors.fill: parent
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + 24
            radius: 24
            color: Ko.s.glass ? Ko.glass : Ko.surface
            border.width: Ko.s.borderWidth
            border.color: Ko.border
        }
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        Repeater {
            model: nav.destinations
            delegate: Item {
                id: dest
                required property string route
                required property string label
                required property string icon
                required property string activeIcon
                required property bool unreadBadge
                required property bool holdToTalk
                required property int index
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                readonly property bool selected: index === nav.selectedIndex // qmllint disable unqualified
                objectName: "dest:" + route
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                width: (root.width - 16) / Math.max(1, nav.destinations.count) // qmllint disable unqualified
                height: root.height // qmllint disable unqualified

                Rectangle {
                    id: indicator
                    objectName: "indicator"
                    anchors.centerIn: parent
                    width: 64
                    height: 36
                    radius: 18
                    color: Ko.primarySoft
                    opacity: dest.selected ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 160 } }
                }
                Loader {
                    anchors.centerIn: parent
                    sourceComponent: dest.unreadBadge ? badged : plain
                }
                Component {
                    id: plain
                    MaterialIcon {
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        name: dest.selected ? dest.activeIcon : dest.icon // qmllint disable unqualified
                        size: 25
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        color: dest.selected ? Ko.primary : Ko.textMuted // qmllint disable unqualified
                    }
                }
                Component {
                    id: badged
                    UnreadBadge {
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        icon: dest.selected ? dest.activeIcon : dest.icon // qmllint disable unqualified
                        size: 25
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        color: dest.selected ? Ko.primary : Ko.textMuted // qmllint disable unqualified
                    }
                }
                // The hold-to-talk dot, at the icon's top right.
                Rectangle {
                    objectName: "holdToTalkDot"
                    x: parent.width / 2 + 8
                    y: parent.height / 2 - 16
                    width: 9
                    height: 9
                    radius: 4.5
                    color: "#e53935"
                    border.width: 1.5
                    border.color: Ko.s.glass ? Ko.glass : Ko.surface
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: dest.holdToTalk && nav.holdListening // qmllint disable unqualified
                }
                HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                CasoruTap {
                    // A long press on an AI item talks to the assistant for as
                    // long as it is held.
                    property bool holding: false
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    onTapped: nav.tap(dest.route) // qmllint disable unqualified
                    onLongPressed: {
                        if (!dest.holdToTalk)
                            return
                        holding = true
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        nav.holdStart() // qmllint disable unqualified
                    }
                    onPressedChanged: {
                        if (pressed || !holding)
                            return
                        holding = false
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        nav.holdEnd() // qmllint disable unqualified
                    }
                    onCanceled: {
                        if (!holding)
                            return
                        holding = false
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        nav.holdEnd() // qmllint disable unqualified
                    }
                }
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                CasoruFocusRing { radius: 12; onActivated: nav.tap(dest.route) } // qmllint disable unqualified
                Accessible.role: Accessible.PageTab
                Accessible.name: dest.label
                ToolTip {
                    objectName: "destTip"
                    text: dest.label
                    visible: hover.hovered
                    delay: 500
                }
            }
        }
    }
}
