import QtQuick
import Casoru.Ui
import Casoru.Features

// This computer's free and total memory, live. Compact: one line for a bar
// of controls; full: a tinted box with a heading, the figures, a bar and,
// under memory pressure, a warning. Without a reading it takes no room.
Item {
    id: root
    property bool compact: false
    property alias interval: ms.interval
    readonly property alias memoryState: ms
    // The chip's colour; on a dark page lifted, so that its text keeps its
    // contrast.
    readonly property color ink: Ko.dark ? Qt.lighter(ms.accent, 1.6) : ms.accent
    objectName: "DeviceMemoryChip"
    visible: ms.hasSample
    implicitWidth: !ms.hasSample ? 0 : compact ? compactRow.implicitWidth : 320
    implicitHeight: !ms.hasSample ? 0 : compact ? compactRow.implicitHeight : box.implicitHeight
    width: implicitWidth
    height: implicitHeight

    DeviceMemoryState {
        id: ms
    }

    Row {
        id: compactRow
        objectName: "memoryCompact"
        visible: root.compact
        spacing: 6
        CasoruIcon {
            anchors.verticalCenter: parent.verticalCenter
            source: "assets/icons/ui/memory.svg"
            size: 16
            color: root.ink
        }
        Text {
            objectName: "memoryCompactText"
            anchors.verticalCenter: parent.verticalCenter
            text: ms.compactText
            textFormat: Text.PlainText
            color: root.ink
            font.family: Ko.bodyFont
            font.pixelSize: 12
            font.bold: true
        }
    }

    Rectangle {
        id: box
        objectName: "memoryFull"
        visible: !root.compact
        width: root.width
        implicitHeight: column.implicitHeight + 24
        radius: 12
        color: Ko.alpha(ms.accent, 0.08)
        border.color: Ko.alpha(ms.accent, 0.35)
        border.width: 1

        Column {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            Row {
                spacing: 8
                CasoruIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    source: "assets/icons/ui/memory.svg"
                    size: 18
                    color: root.ink
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Device RAM"
                    textFormat: Text.PlainText
                    color: root.ink
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.bold: true
                }
            }
            Text {
                objectName: "memoryFullText"
                width: parent.width
                text: ms.fullText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
            CasoruProgressBar {
                objectName: "memoryBar"
                width: parent.width
                showText: false
                barHeight: 4
                value: ms.usage
                fillColor: root.ink
                trackColor: Ko.alpha(ms.accent, 0.15)
            }
            Text {
                objectName: "memoryPressure"
                visible: ms.pressure
                width: parent.width
                text: ms.pressureText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: root.ink
                font.family: Ko.bodyFont
                font.pixelSize: 12
                font.italic: true
            }
        }
    }
}
