pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// Energy by device: the donut with the total at its centre, and beside it
// a legend of the first six devices with their shares.
Item {
    id: gauge
    // [{label, value}], largest first
    property var segments: []
    readonly property var legend: EnergyCharts.donutLegend(segments)
    objectName: "energyDonutGauge"
    implicitWidth: 480
    implicitHeight: Math.max(168, legendColumn.implicitHeight)

    EnergyPalette {
        id: pal
        ko: Ko
    }

    EnergyDonutRing {
        id: ring
        objectName: "energyDonutRing"
        width: 168
        height: 168
        anchors.verticalCenter: parent.verticalCenter
        segments: gauge.segments
        palette: pal.colors
        trackColor: pal.track
        Column {
            anchors.centerIn: parent
            Text {
                objectName: "donutTotal"
                anchors.horizontalCenter: parent.horizontalCenter
                text: gauge.legend.total
                textFormat: Text.PlainText
                font.family: Ko.headingFont
                font.pixelSize: 22
                font.weight: Font.ExtraBold
                color: Ko.text
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "total"
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 12
                color: Ko.textMuted
            }
        }
    }

    Column {
        id: legendColumn
        anchors.left: ring.right
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Repeater {
            model: gauge.legend.rows
            delegate: Row {
                id: rowEntry
                required property var modelData
                required property int index
                objectName: "donutLegendRow:" + index
                width: legendColumn.width
                spacing: 8
                Rectangle {
                    width: 10
                    height: 10
                    radius: 5
                    anchors.verticalCenter: parent.verticalCenter
                    color: pal.colors.length > 0 ? pal.colors[rowEntry.modelData.colorIndex] : Ko.primary
                }
                Text {
                    objectName: "legendLabel"
                    width: parent.width - 18 - 8 - shareText.width
                    text: rowEntry.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    color: Ko.text
                }
                Text {
                    id: shareText
                    objectName: "legendShare"
                    text: rowEntry.modelData.share
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Ko.textMuted
                }
            }
        }
        Text {
            objectName: "donutMore"
            visible: text !== ""
            text: gauge.legend.more
            textFormat: Text.PlainText
            font.family: Ko.bodyFont
            font.pixelSize: 12
            color: Ko.textMuted
        }
    }
}
