pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
// The pinned routes in bottom-bar order. A row is dragged by its handle
// only; on release, moved(from, to) names its old index and the one it now
// stands at.
Item {
    id: root
    property var rows: []
    readonly property real rowHeight: 56
    property bool dragging: false
    signal moved(int from, int to)

    implicitHeight: rows.length * rowHeight
    height: implicitHeight

    Repeater {
        model: root.rows
        delegate: Item {
            id: entry
            required property var modelData
            required property int index
            objectName: "navorder_" + modelData.route
            width: root.width
            height: root.rowHeight
            z: handleDrag.active ? 2 : 1
            y: index * root.rowHeight

            Rectangle {
                anchors.fill: parent
                color: handleDrag.active ? Ko.surfaceAlt : "transparent"
            }
            Rectangle {
                objectName: "navorderDivider"
                visible: entry.index > 0 && !handleDrag.active
                width: parent.width
                height: 1
                color: Ko.border
            }
            Rectangle {
                id: disc
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 26
                height: 26
                radius: 13
                color: Ko.primary
                Text {
                    objectName: "navorderPosition"
                    anchors.centerIn: parent
                    text: String(entry.modelData.position)
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: Ko.onPrimary
                }
            }
            Text {
                objectName: "navorderLabel"
                anchors.left: disc.right
                anchors.leftMargin: 14
                anchors.right: handle.left
                anchors.verticalCenter: parent.verticalCenter
                text: entry.modelData.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Ko.text
            }
            Item {
                id: handle
                objectName: "navorderHandle"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                CasoruIcon {
                    anchors.centerIn: parent
                    source: "assets/icons/ui/menu_lines.svg"
                    size: 22
                    color: Ko.textMuted
                }
                DragHandler {
                    id: handleDrag
                    target: entry
                    xAxis.enabled: false
                    yAxis.minimum: 0
                    yAxis.maximum: (root.rows.length - 1) * root.rowHeight
                    onActiveChanged: {
                        root.dragging = active
                        if (active)
                            return
                        const to = Math.max(0, Math.min(root.rows.length - 1, Math.round(entry.y / root.rowHeight)))
                        const from = entry.index
                        entry.y = Qt.binding(function () { return entry.index * root.rowHeight })
                        if (to !== from)
                            root.moved(from, to)
                    }
                }
            }
        }
    }
}
