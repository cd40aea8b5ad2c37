pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features
// The reaction picker: "Recently used" (the most used stickers, when there
// are any) and the grid of every sticker. A tap ticks, closes the sheet and
// answers the sticker through `chosen`; a dismissed sheet answers nothing.
CallSheet {
    id: sheet
    property CallControlsState controls: null
    property var recent: []
    property string picked: ""
    signal chosen(string sticker)

    objectName: "callStickerPicker"
    onAboutToShow: {
        picked = "";
        recent = controls ? controls.recentStickers() : [];
    }
    onClosed: {
        if (picked !== "")
            chosen(picked);
    }

    function pick(sticker: string) {
        if (controls)
            controls.stickerTick();
        picked = sticker;
        close();
    }

    Text {
        width: parent.width
        height: 44
        verticalAlignment: Text.AlignVCenter
        text: "Reactions"
        color: sheet.ink
        font.family: Ko.headingFont
        font.pixelSize: 17
        font.weight: Font.Bold
    }
    Column {
        objectName: "recentStickers"
        width: parent.width
        visible: sheet.recent.length > 0
        spacing: 4
        Text {
            text: "Recently used"
            color: sheet.inkMuted
            font.family: Ko.bodyFont
            font.pixelSize: 13
        }
        ListView {
            objectName: "recentStickerRow"
            width: parent.width
            height: 56
            orientation: ListView.Horizontal
            clip: true
            model: sheet.recent
            delegate: StickerCell {
                required property string modelData
                required property int index
                objectName: "recentSticker:" + index
                sticker: modelData
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: sheet.divider
        }
        Item { width: 1; height: 6 }
    }
    Grid {
        id: grid
        objectName: "stickerGrid"
        readonly property real cell: Math.min(56, sheet.availableWidth / 8)
        columns: Math.max(1, Math.floor(sheet.availableWidth / cell))
        Repeater {
            model: sheet.controls ? sheet.controls.allStickers() : []
            delegate: StickerCell {
                required property string modelData
                required property int index
                objectName: "sticker:" + index
                sticker: modelData
                width: grid.cell
                height: grid.cell
            }
        }
    }

    component StickerCell: Item {
        id: cellItem
        property string sticker
        width: 56
        height: 56
        Rectangle {
            anchors.fill: parent
            anchors.margins: 3
            radius: 10
            color: area.pressed ? "#2effffff" : (area.containsMouse ? "#14ffffff" : "transparent")
        }
        Text {
            anchors.centerIn: parent
            text: cellItem.sticker
            textFormat: Text.PlainText
            font.pixelSize: Math.round(cellItem.height * 0.55)
            // The colour emoji font draws stickers the way they look everywhere.
            font.family: "Noto Color Emoji"
            color: "#ffffff"
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: sheet.pick(cellItem.sticker)
        }
    }
}
