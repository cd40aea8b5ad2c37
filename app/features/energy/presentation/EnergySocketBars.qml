pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// Energy per socket: a stacked bar of active and standby energy for each of
// the first eight sockets, on one scale, and the colours' legend.
Column {
    id: chart
    // [{label, total, standby}], largest first
    property var bars: []
    readonly property var layout: EnergyCharts.socketRows(bars)
    objectName: "energySocketBars"
    width: 480
    spacing: 12

    EnergyPalette {
        id: pal
        ko: Ko
    }

    Repeater {
        model: chart.layout.rows
        delegate: Column {
            id: columnEntry
            required property var modelData
            required property int index
            objectName: "socketBar:" + index
            width: chart.width
            spacing: 6
            Item {
                width: parent.width
                height: barLabel.implicitHeight
                Text {
                    id: barLabel
                    objectName: "socketBarLabel"
                    anchors.left: parent.left
                    anchors.right: barTotal.left
                    anchors.rightMargin: 8
                    text: columnEntry.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    color: Ko.text
                }
                Text {
                    id: barTotal
                    objectName: "socketBarTotal"
                    anchors.right: parent.right
                    text: columnEntry.modelData.totalText
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Ko.text
                }
            }
            EnergyStackedBar {
                objectName: "socketStackedBar"
                width: parent.width
                height: 12
                active: columnEntry.modelData.active
                standby: columnEntry.modelData.standby
                maximum: chart.layout.scale
                activeColor: pal.active
                standbyColor: pal.standby
                trackColor: pal.track
            }
        }
    }
    Text {
        objectName: "socketBarsMore"
        visible: text !== ""
        text: chart.layout.more
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        font.pixelSize: 12
        color: Ko.textMuted
    }
    Row {
        objectName: "socketBarsLegend"
        spacing: 16
        Repeater {
            model: [{
                    "label": "Active",
                    "standby": false
                }, {
                    "label": "Standby / phantom",
                    "standby": true
                }]
            delegate: Row {
                id: rowEntry
                required property var modelData
                spacing: 6
                Rectangle {
                    width: 10
                    height: 10
                    radius: 5
                    anchors.verticalCenter: parent.verticalCenter
                    color: rowEntry.modelData.standby ? pal.standby : pal.active
                }
                Text {
                    text: rowEntry.modelData.label
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    color: Ko.textMuted
                }
            }
        }
    }
}
