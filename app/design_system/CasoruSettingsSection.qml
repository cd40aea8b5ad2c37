pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
// A titled group of settings rows in one bordered box, with a divider
// between every two neighbouring rows. A row whose height is 0 is left out.
Column {
    id: root
    property string title: ""
    default property list<Item> rows
    readonly property int dividerCount: Math.max(0, rows.length - 1)
    width: 320
    spacing: 0

    Text {
        text: root.title.toUpperCase()
        textFormat: Text.PlainText
        leftPadding: 4
        bottomPadding: 8
        font.family: Ko.bodyFont
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 0.5
        color: Ko.textMuted
    }
    Rectangle {
        width: parent.width
        height: list.height
        radius: Ko.s.cardRadius
        color: Ko.surface
        border.color: Ko.border
        border.width: Ko.s.borderWidth
        clip: true
        Column {
            id: list
            width: parent.width
            Repeater {
                model: root.rows.length
                delegate: Column {
                    id: columnEntry
                    required property int index
                    width: list.width
                    // A row its owner folded to no height takes no divider either.
                    visible: root.rows[columnEntry.index].height > 0
                    Rectangle {
                        objectName: "sectionDivider"
                        visible: columnEntry.index > 0
                        width: parent.width
                        height: 1
                        color: Ko.border
                    }
                    Item {
                        width: parent.width
                        height: root.rows[columnEntry.index].height
                        Component.onCompleted: {
                            const row = root.rows[index]
                            row.parent = this
                            row.width = Qt.binding(function () { return width })
                        }
                    }
                }
            }
        }
    }
}
