pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// The latest draw of each socket: a ring against the largest draw, the
// name and the power, for the first ten.
Column {
    id: list
    // [{label, watts}], largest first
    property var items: []
    readonly property var layout: EnergyCharts.liveRows(items)
    objectName: "energyLivePowerList"
    width: 480
    spacing: 10

    EnergyPalette {
        id: pal
        ko: Ko
    }

    Repeater {
        model: list.layout.rows
        delegate: Item {
            id: itemEntry
            required property var modelData
            required property int index
            objectName: "livePowerRow:" + index
            width: list.width
            height: 40
            RingBadge {
                id: badge
                objectName: "liveRing"
                width: 40
                height: 40
                fraction: itemEntry.modelData.fraction
                color: pal.colors.length > 0 ? pal.colors[itemEntry.modelData.colorIndex] : Ko.primary
                trackColor: pal.track
            }
            Column {
                anchors.left: badge.right
                anchors.leftMargin: 12
                anchors.right: liveWatts.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "liveLabel"
                    width: parent.width
                    text: itemEntry.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Ko.text
                }
                Text {
                    text: "live draw"
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    color: Ko.textMuted
                }
            }
            Text {
                id: liveWatts
                objectName: "liveWatts"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: itemEntry.modelData.wattsText
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.Bold
                color: Ko.text
            }
        }
    }
    Text {
        objectName: "livePowerMore"
        visible: text !== ""
        text: list.layout.more
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        font.pixelSize: 12
        color: Ko.textMuted
    }
}
