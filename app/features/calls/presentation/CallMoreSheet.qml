pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features
// The More sheet, built from the call's state at the moment it opens: the
// "Encrypted" header, the quick reactions with "+" for the picker, the
// share rows, remote control and Mic Mode. Every row closes the sheet.
CallSheet {
    id: sheet
    property CallControlsState controls: null
    property var rows: []
    signal stickerChosen(string sticker)
    signal pickerRequested()

    objectName: "callMoreSheet"
    onAboutToShow: rows = controls ? controls.moreRows() : []

    Item {
        width: parent.width
        height: 48
        Row {
            anchors.centerIn: parent
            spacing: 6
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: "assets/icons/lock.svg"
                size: 16
                color: sheet.inkMuted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Encrypted"
                color: sheet.inkMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
        }
        CallSideButton {
            objectName: "moreSheetClose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            icon: "assets/icons/ui/close.svg"
            hint: "Close"
            onTapped: sheet.close()
        }
    }
    Row {
        id: quickRow
        objectName: "quickReactionRow"
        width: parent.width
        height: 64
        readonly property int cells: (sheet.controls ? sheet.controls.quickStickers.length : 0) + 1
        spacing: Math.max(0, (width - cells * 48) / Math.max(1, cells - 1))
        Repeater {
            model: sheet.controls ? sheet.controls.quickStickers : []
            delegate: Item {
                id: cell
                required property string modelData
                required property int index
                objectName: "quickSticker:" + index
                width: 48
                height: 64
                Text {
                    anchors.centerIn: parent
                    text: cell.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 32
                    // The colour emoji font draws stickers the way they look everywhere.
                    font.family: "Noto Color Emoji"
                    color: "#ffffff"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        const sticker = cell.modelData;
                        sheet.close();
                        sheet.stickerChosen(sticker);
                    }
                }
            }
        }
        Item {
            width: 48
            height: 64
            CallSideButton {
                objectName: "moreStickersButton"
                anchors.centerIn: parent
                diameter: 40
                icon: "assets/icons/ui/plus.svg"
                hint: "More reactions"
                onTapped: {
                    sheet.close();
                    sheet.pickerRequested();
                }
            }
        }
    }
    Rectangle {
        width: parent.width
        height: 1
        color: sheet.divider
    }
    Item { width: 1; height: 6 }
    Repeater {
        model: sheet.rows
        delegate: CallSheetRow {
            required property var modelData
            objectName: "moreRow:" + modelData.key
            title: modelData.title
            subtitle: modelData.subtitle
            icon: modelData.icon
            onTapped: {
                const key = modelData.key;
                sheet.close();
                if (sheet.controls)
                    sheet.controls.runMoreRow(key);
            }
        }
    }
}
