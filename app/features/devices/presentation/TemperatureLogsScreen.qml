import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Temperature Logs": what the user's sensors reported over a range, as a
// chart panned by dragging or as a list with the silences marked.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "TemperatureLogsScreen"

    TemperatureLogsScreenState {
        id: st
    }
    Component.onCompleted: st.open(root.route ? root.route.arguments : undefined)

    DashboardScaffold {
        anchors.fill: parent
        title: "Temperature Logs"
        currentRoute: "/dashboard/temperature-logs"
        body: Item {
            CasoruSpinner {
                objectName: "temperatureSpinner"
                anchors.centerIn: parent
                size: 28
                visible: st.loading
            }
            Column {
                objectName: "temperatureError"
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 12
                visible: !st.loading && st.error !== ""
                Text {
                    objectName: "temperatureErrorText"
                    width: parent.width
                    text: st.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Ko.danger
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
                CasoruButton {
                    objectName: "temperatureRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Retry"
                    size: "sm"
                    action: function () {
                        st.retry();
                    }
                }
            }
            Item {
                id: content
                anchors.fill: parent
                anchors.margins: 16
                visible: !st.loading && st.error === ""
                LogRangeBar {
                    id: bar
                    width: parent.width
                    range: st.range
                    leading: CasoruDropdown {
                        objectName: "sensorChooser"
                        width: 220
                        items: st.devices
                        value: {
                            for (let i = 0; i < st.devices.length; ++i)
                                if (st.devices[i].id === st.selectedId)
                                    return st.devices[i];
                            return undefined;
                        }
                        itemLabel: function (item) {
                            return item.name;
                        }
                        changeAction: function (item) {
                            st.selectDevice(item.id);
                        }
                    }
                    trailing: Item {
                        width: st.tab === 1 ? gapsRow.width : chartChoices.width
                        height: 48
                        Row {
                            id: gapsRow
                            anchors.verticalCenter: parent.verticalCenter
                            visible: st.tab === 1
                            spacing: 8
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Show only disconnections"
                                textFormat: Text.PlainText
                                color: Ko.text
                                font.family: Ko.bodyFont
                                font.pixelSize: 12
                            }
                            CasoruSwitch {
                                objectName: "onlyGapsSwitch"
                                anchors.verticalCenter: parent.verticalCenter
                                value: st.onlyGaps
                                changeAction: function (on) {
                                    st.onlyGaps = on;
                                }
                            }
                        }
                        Row {
                            id: chartChoices
                            anchors.verticalCenter: parent.verticalCenter
                            visible: st.tab === 0
                            spacing: 8
                            CasoruDropdown {
                                objectName: "chartTypeChooser"
                                width: 160
                                items: [{
                                        "value": "line",
                                        "label": "Line chart"
                                    }, {
                                        "value": "area",
                                        "label": "Area chart"
                                    }, {
                                        "value": "scatter",
                                        "label": "Scatter chart"
                                    }]
                                value: items.find(function (i) {
                                        return i.value === st.chartType;
                                    })
                                itemLabel: function (item) {
                                    return item.label;
                                }
                                changeAction: function (item) {
                                    st.chartType = item.value;
                                }
                            }
                            CasoruDropdown {
                                objectName: "metricChooser"
                                width: 150
                                items: [{
                                        "value": "temp",
                                        "label": "Temperature"
                                    }, {
                                        "value": "humid",
                                        "label": "Humidity"
                                    }, {
                                        "value": "both",
                                        "label": "Both"
                                    }]
                                value: items.find(function (i) {
                                        return i.value === st.metric;
                                    })
                                itemLabel: function (item) {
                                    return item.label;
                                }
                                changeAction: function (item) {
                                    st.metric = item.value;
                                }
                            }
                        }
                    }
                }
                CasoruSegmented {
                    id: tabs
                    objectName: "temperatureTabs"
                    anchors.top: bar.bottom
                    anchors.topMargin: 10
                    options: [{
                            "value": 0,
                            "label": "Charts"
                        }, {
                            "value": 1,
                            "label": "Logs"
                        }]
                    selected: st.tab
                    changeAction: function (v) {
                        st.tab = v;
                    }
                }
                Item {
                    id: tabArea
                    anchors.top: tabs.bottom
                    anchors.topMargin: 8
                    anchors.bottom: parent.bottom
                    width: parent.width

                    // --- charts
                    Text {
                        objectName: "noChartData"
                        anchors.centerIn: parent
                        visible: st.tab === 0 && !st.hasChartData
                        text: "No data"
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                    Column {
                        objectName: "chartsTab"
                        width: parent.width
                        visible: st.tab === 0 && st.hasChartData
                        spacing: 8
                        Text {
                            objectName: "chartCaption"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: st.caption
                            textFormat: Text.PlainText
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 12
                        }
                        TemperatureTimeSeriesChart {
                            id: chart
                            objectName: "temperatureChart"
                            width: parent.width
                            height: 280
                            temperature: st.temperaturePoints
                            humidity: st.humidityPoints
                            viewStart: st.windowStart
                            viewEnd: st.windowEnd
                            chartType: st.chartType
                            DragHandler {
                                id: drag
                                target: null
                                xAxis.enabled: true
                                yAxis.enabled: false
                                property real lastX: 0
                                onActiveChanged: lastX = drag.centroid.position.x
                                onCentroidChanged: {
                                    if (!active)
                                        return;
                                    st.pan(drag.centroid.position.x - lastX, chart.width);
                                    lastX = drag.centroid.position.x;
                                }
                            }
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 4
                            Repeater {
                                model: st.metric === "both" ? [{
                                        "c": "#1976D2",
                                        "t": "Temperature"
                                    }, {
                                        "c": "#2E7D32",
                                        "t": "Humidity"
                                    }] : st.metric === "humid" ? [{
                                        "c": "#2E7D32",
                                        "t": "Humidity"
                                    }] : [{
                                        "c": "#1976D2",
                                        "t": "Temperature"
                                    }]
                                delegate: Row {
                                    id: rowEntry
                                    required property var modelData
                                    required property int index
                                    spacing: 4
                                    Item {
                                        width: rowEntry.index > 0 ? 12 : 0
                                        height: 1
                                    }
                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 12
                                        height: 12
                                        radius: 2
                                        color: rowEntry.modelData.c
                                    }
                                    Text {
                                        text: rowEntry.modelData.t
                                        textFormat: Text.PlainText
                                        color: Ko.text
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 12
                                    }
                                }
                            }
                        }
                    }

                    // --- logs
                    Text {
                        objectName: "logsEmpty"
                        anchors.centerIn: parent
                        visible: st.tab === 1 && logList.count === 0
                        text: st.emptyText
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                    ListView {
                        id: logList
                        objectName: "temperatureLogList"
                        anchors.fill: parent
                        visible: st.tab === 1
                        clip: true
                        model: st.rows
                        boundsBehavior: Flickable.StopAtBounds
                        delegate: Rectangle {
                            id: row
                            required property int index
                            required property string kind
                            required property string title
                            required property string subtitle
                            objectName: "temperatureRow:" + index
                            width: ListView.view.width
                            height: lines.implicitHeight + (kind === "gap" ? 12 : 20)
                            color: kind === "gap" ? Qt.rgba(1, 0, 0, 0.04) : "transparent"
                            Column {
                                id: lines
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 24
                                spacing: 2
                                Text {
                                    objectName: "rowTitle"
                                    width: parent.width
                                    text: row.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Ko.text
                                    font.family: Ko.bodyFont
                                    font.pixelSize: row.kind === "gap" ? 13 : 14
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    objectName: "rowSubtitle"
                                    width: parent.width
                                    text: row.subtitle
                                    textFormat: Text.PlainText
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 12
                                }
                            }
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 1
                                visible: row.kind !== "gap"
                                color: Ko.border
                            }
                        }
                    }
                }
            }
        }
    }
}
