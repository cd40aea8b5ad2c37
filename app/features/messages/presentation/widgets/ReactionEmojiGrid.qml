pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui

// The "React" sheet's content: the emojis in rows of eight. A tap closes
// the sheet with that emoji.
Item {
    id: grid
    property var sheet: null
    property var emojis: []

    objectName: "reactionEmojiGrid"
    implicitHeight: cells.implicitHeight
    width: parent ? parent.width : 320

    Grid {
        id: cells
        columns: 8
        readonly property real cell: Math.floor(grid.width / 8)
        Repeater {
            model: grid.emojis
            delegate: Item {
                id: emoji
                required property string modelData
                objectName: "sheet-emoji-" + modelData
                width: cells.cell
                height: Math.min(cells.cell, 48)
                Rectangle {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height) - 4
                    height: width
                    radius: width / 2
                    color: pick.pressed ? Ko.alpha(Ko.text, 0.08) : "transparent"
                }
                Text {
                    anchors.centerIn: parent
                    text: emoji.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 24
                    color: Ko.text
                }
                CasoruTap {
                    id: pick
                    onTapped: if (grid.sheet) grid.sheet.finish(emoji.modelData)
                }
            }
        }
    }
}
