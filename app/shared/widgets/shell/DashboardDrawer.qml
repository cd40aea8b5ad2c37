import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
// The navigation drawer of the page frame: sections and groups of
// destinations (without those on the bottom bar), Logout and the version.
T.Drawer {
    id: drawer
    property string currentRoute: ""
    // An item of the page, to find the tab shell it lives in.
    property Item anchorItem: null
    // The account header at the top (built by whoever provides it).
    property Component header: null
    readonly property alias drawerState: nav

    objectName: "dashboardDrawer"
    edge: Qt.LeftEdge
    width: Math.min(304, parent ? parent.width * 0.85 : 304)
    height: parent ? parent.height : 600
    modal: true
    dim: true
    // Takes the keyboard while open, so Escape closes it.
    focus: true
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.40) }
    enter: Transition { SmoothedAnimation { velocity: CasoruTheme.reduceMotion ? -1 : 5 } }
    exit: Transition { SmoothedAnimation { velocity: CasoruTheme.reduceMotion ? -1 : 5 } }

    DashboardDrawerState {
        id: nav
        currentRoute: drawer.currentRoute
        anchor: drawer.anchorItem
        onCloseRequested: drawer.close()
    }

    // Opens or folds a group where it stands: the rows are rebuilt, which
    // would put the list back at its top, away from the group clicked. An
    // opened group's entries are brought into view, the group kept in it.
    function toggleGroup(key, index, expanded) {
        const y = list.contentY
        const opening = expanded !== true
        nav.toggleGroup(key)
        list.contentY = y
        list.returnToBounds()
        if (!opening)
            return
        let last = index
        // qmllint: a row of the drawer's model, read as a map.
        while (last + 1 < nav.rows.count && nav.rows.get(last + 1).kind === "item") // qmllint disable type
            ++last
        list.positionViewAtIndex(last, ListView.Contain)
        list.positionViewAtIndex(index, ListView.Contain)
    }

    // Opaque even in the glass designs: the page under it must not show through the list.
    background: Rectangle {
        color: Ko.surface
        Rectangle {
            anchors.right: parent.right
            width: Ko.s.borderWidth
            height: parent.height
            color: Ko.border
        }
    }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Item {
        // qmllint enable deferred-property-id
        Loader {
            id: headerSlot
            width: parent.width
            active: drawer.header !== null
            sourceComponent: drawer.header
        }
        ListView {
            id: list
            objectName: "drawerList"
            anchors.top: headerSlot.bottom
            anchors.bottom: footer.top
            width: parent.width
            clip: true
            topMargin: 8
            bottomMargin: 8
            boundsBehavior: Flickable.StopAtBounds
            model: nav.rows
            delegate: Loader {
                id: row
                // A row holds only the roles of its kind; the others are undefined.
                required property var kind
                required property var label
                required property var icon
                required property var route
                required property var selected
                required property var badge
                required property var bell
                required property var expanded
                required property var key
                required property int index
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                width: list.width // qmllint disable unqualified
                sourceComponent: kind === "item" ? itemRow // qmllint disable unqualified
                               : kind === "group" ? groupRow
                               : kind === "section" ? sectionRow : dividerRow
                onLoaded: item.entry = row
            }
        }
        Column {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            bottomPadding: 10
            Rectangle { width: parent.width; height: 1; color: Ko.border }
            Item {
                objectName: "logoutRow"
                width: parent.width
                height: 44
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 4
                    radius: Ko.s.controlRadius
                    color: Ko.alpha(Ko.danger, logoutTap.pressed ? 0.14 : logoutHover.hovered ? 0.07 : 0)
                }
                MaterialIcon {
                    x: 22
                    anchors.verticalCenter: parent.verticalCenter
                    name: "logout"
                    size: 18
                    color: Ko.danger
                }
                Text {
                    x: 62
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Logout"
                    textFormat: Text.PlainText
                    color: Ko.danger
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                HoverHandler { id: logoutHover; cursorShape: Qt.PointingHandCursor }
                CasoruTap { id: logoutTap; onTapped: nav.logout() }
            }
            Text {
                objectName: "versionLine"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: nav.versionText
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 11
            }
        }
    }

    Component {
        id: sectionRow
        Item {
            property var entry: ({})
            height: 32
            Text {
                x: 20
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                text: parent.entry.label || ""
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 12
                font.weight: Font.Bold
                font.letterSpacing: 0.4
            }
        }
    }
    Component {
        id: dividerRow
        Item {
            property var entry: ({})
            height: 13
            Rectangle { x: 16; width: parent.width - 32; height: 1; color: Ko.border; anchors.verticalCenter: parent.verticalCenter }
        }
    }
    Component {
        id: groupRow
        Item {
            id: g
            property var entry: ({})
            objectName: "group:" + (entry.key || "")
            height: 40
            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                radius: Ko.s.controlRadius
                color: Ko.alpha(Ko.text, gTap.pressed ? 0.08 : gHover.hovered ? 0.04 : 0)
            }
            Row {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                MaterialIcon {
                    visible: (g.entry.icon || "") !== ""
                    name: g.entry.icon || ""
                    size: 18
                    color: Ko.textMuted
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: g.entry.label || ""
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    anchors.verticalCenter: parent.verticalCenter
                }
                MaterialIcon {
                    objectName: "groupBell"
                    visible: g.entry.bell === true
                    name: "notifications_active_outlined"
                    size: 16
                    color: Ko.danger
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MaterialIcon {
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                name: g.entry.expanded ? "expand_less" : "expand_more"
                size: 20
                color: Ko.textMuted
            }
            HoverHandler { id: gHover; cursorShape: Qt.PointingHandCursor }
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            CasoruTap { id: gTap; onTapped: drawer.toggleGroup(g.entry.key, g.entry.index, g.entry.expanded) } // qmllint disable unqualified
        }
    }
    Component {
        id: itemRow
        Item {
            id: it
            property var entry: ({})
            readonly property bool selected: entry.selected === true
            objectName: "item:" + (entry.route || "")
            height: 40
            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                radius: Ko.s.controlRadius
                color: it.selected ? Ko.primarySoft
                     : Ko.alpha(Ko.text, iTap.pressed ? 0.08 : iHover.hovered ? 0.04 : 0)
            }
            Item {
                id: iconBox
                x: 22
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                MaterialIcon {
                    anchors.fill: parent
                    name: it.entry.icon || ""
                    size: 18
                    color: it.selected ? Ko.primary : Ko.textMuted
                }
                CountBadge {
                    label: it.entry.badge || ""
                    x: iconBox.width + 6 - width
                    y: -4 - height / 2
                }
            }
            Text {
                objectName: "itemLabel"
                x: 62
                width: parent.width - x - (bell.visible ? 48 : 16)
                anchors.verticalCenter: parent.verticalCenter
                text: it.entry.label || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: it.selected ? Ko.primary : Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: it.selected ? Font.DemiBold : Font.Normal
            }
            MaterialIcon {
                id: bell
                objectName: "itemBell"
                visible: it.entry.bell === true
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                name: "notifications_active"
                size: 18
                color: Ko.danger
            }
            HoverHandler { id: iHover; cursorShape: Qt.PointingHandCursor }
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            CasoruTap { id: iTap; onTapped: nav.go(it.entry.route) } // qmllint disable unqualified
        }
    }
}
