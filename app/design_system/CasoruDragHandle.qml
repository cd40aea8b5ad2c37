import QtQuick
import Casoru.Ui
// The grip a row of a reorderable list (a ListView over a ReorderListModel)
// is dragged by. Pressing it and moving moves the row to the row under the
// pointer step by step, so the list reorders as the pointer goes and the
// row stays under it; releasing leaves it where it is. With the focus, the
// up and down keys move the row by one.
Item {
    id: root
    // The list the row belongs to, and the row's position in it.
    property var list: null
    property int index: -1
    readonly property bool dragging: area.pressed

    implicitWidth: 36
    implicitHeight: 36

    function moveTo(to) {
        if (root.list && root.list.model && to >= 0 && to < root.list.count && to !== root.index)
            root.list.model.move(root.index, to)
    }

    Rectangle {
        anchors.fill: parent
        radius: Ko.s.controlRadius
        color: root.dragging ? Ko.primarySoft : "transparent"
    }
    CasoruIcon {
        anchors.centerIn: parent
        source: "assets/icons/ui/drag_indicator.svg"
        size: 20
        color: root.dragging ? Ko.primary : Ko.textMuted
    }
    MouseArea {
        id: area
        anchors.fill: parent
        // The list would otherwise take a vertical drag as a scroll.
        preventStealing: true
        cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        onPositionChanged: function (mouse) {
            if (!root.list)
                return
            const p = area.mapToItem(root.list.contentItem, mouse.x, mouse.y)
            root.moveTo(root.list.indexAt(p.x, p.y))
        }
    }
    CasoruFocusRing {
        radius: Ko.s.controlRadius
        Keys.onUpPressed: root.moveTo(root.index - 1)
        Keys.onDownPressed: root.moveTo(root.index + 1)
    }
}
