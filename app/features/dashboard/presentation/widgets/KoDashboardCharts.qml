pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// The dashboard's card of the last 24 hours: energy per hour on the first
// page, temperature and humidity on the second; drag or click a dot to
// switch between them, click to open the screen behind the page shown.
KoSurface {
    id: card
    property string userId: ""
    readonly property alias chartsState: st
    // Whether the user has paged (a drag or a dot): only then do the pages
    // slide and the dots grow. Until then the card takes its place at once:
    // a slide while the page is still laying itself out, partly under the
    // bottom bar, would only keep the window drawing.
    property bool paged: false
    objectName: "koDashboardCharts"
    implicitWidth: 480
    padding: 14
    action: function () {
        st.open();
    }

    KoDashboardChartsState {
        id: st
        userId: card.userId
    }
    // The fetch waits until the card is first on screen.
    onVisibleChanged: if (card.visible)
        st.start()
    Component.onCompleted: if (card.visible)
        st.start()

    Column {
        width: card.width - 2 * card.padding
        spacing: 10

        Item {
            width: parent.width
            height: 28
            Row {
                id: header
                anchors.left: parent.left
                anchors.right: chevron.left
                height: parent.height
                spacing: 8
                clip: true
                CasoruIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 20
                    source: st.page === 0 ? "assets/icons/ui/bolt.svg" : "assets/icons/ui/thermostat.svg"
                    color: st.page === 0 ? Ko.warning : Ko.primary
                }
                Text {
                    objectName: "chartsTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: st.title
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Ko.text
                }
                Text {
                    objectName: "chartsTotalEnergy"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: st.page === 0 && !st.loading
                    text: st.totalEnergyText
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: Ko.warning
                }
                Repeater {
                    model: st.page === 1 ? [{
                            "name": "chartsTemperatureChip",
                            "text": st.currentTemperatureText,
                            "icon": "assets/icons/ui/thermostat.svg",
                            "tint": Ko.primary
                        }, {
                            "name": "chartsHumidityChip",
                            "text": st.currentHumidityText,
                            "icon": "assets/icons/ui/water_drop.svg",
                            "tint": Ko.info
                        }] : []
                    delegate: Rectangle {
                        id: rectangleEntry
                        required property var modelData
                        objectName: modelData.name
                        visible: modelData.text !== ""
                        anchors.verticalCenter: parent.verticalCenter
                        height: 24
                        width: chipRow.implicitWidth + 14
                        radius: 12
                        color: Ko.alpha(modelData.tint, 0.12)
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 4
                            CasoruIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 14
                                source: rectangleEntry.modelData.icon
                                color: rectangleEntry.modelData.tint
                            }
                            Text {
                                objectName: "chipText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: rectangleEntry.modelData.text
                                textFormat: Text.PlainText
                                font.family: Ko.bodyFont
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Ko.text
                            }
                        }
                    }
                }
            }
            CasoruIcon {
                id: chevron
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                size: 20
                source: "assets/icons/ui/chevron_right.svg"
                color: Ko.textMuted
            }
        }

        Item {
            width: parent.width
            height: 110
            Text {
                objectName: "chartsLoading"
                anchors.centerIn: parent
                visible: st.loading
                text: "Loading\u2026"
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 13
                color: Ko.textMuted
            }
            ListView {
                id: pager
                objectName: "chartsPager"
                anchors.fill: parent
                visible: !st.loading
                orientation: ListView.Horizontal
                snapMode: ListView.SnapOneItem
                highlightRangeMode: ListView.StrictlyEnforceRange
                highlightMoveDuration: card.paged ? 250 : 0
                highlightMoveVelocity: -1
                // The view's own invisible highlight follows the current page;
                // at the default 400 px/s its growing to the card's width,
                // once the card is laid out, drew two seconds of frames.
                highlightResizeDuration: 0
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                model: 2
                currentIndex: st.page
                onCurrentIndexChanged: st.page = currentIndex
                onMovementStarted: card.paged = true
                delegate: Item {
                    id: chartPage
                    required property int index
                    width: pager.width
                    height: pager.height
                    readonly property bool energyPage: index === 0
                    readonly property bool empty: energyPage ? st.energy.length === 0 : st.temperatures.length === 0 && st.humidities.length === 0
                    // The pager takes presses for its swipe; a tap still opens.
                    CasoruTap {
                        onTapped: st.open()
                    }
                    KoLineChart {
                        objectName: chartPage.energyPage ? "energyLineChart" : "temperatureLineChart"
                        anchors.fill: parent
                        visible: !parent.empty
                        gridColor: Ko.border
                        labelColor: Ko.textMuted
                        series: {
                            if (parent.energyPage)
                                return st.energy.length > 0 ? [{
                                        "values": st.energy,
                                        "color": Ko.warning,
                                        "fill": true,
                                        "unit": " W"
                                    }] : [];
                            const out = [];
                            if (st.temperatures.length > 0)
                                out.push({
                                        "values": st.temperatures,
                                        "color": Ko.primary,
                                        "fill": false,
                                        "unit": "°C"
                                    });
                            if (st.humidities.length > 0)
                                out.push({
                                        "values": st.humidities,
                                        "color": Ko.info,
                                        "fill": false,
                                        "unit": "%"
                                    });
                            return out;
                        }
                    }
                    Text {
                        objectName: parent.energyPage ? "noEnergyText" : "noTemperatureText"
                        anchors.centerIn: parent
                        visible: parent.empty
                        text: parent.energyPage ? "No energy data yet" : "No temperature data yet"
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                        color: Ko.textMuted
                    }
                }
            }
        }

        Row {
            spacing: 6
            Repeater {
                model: 2
                // A click on a dot shows its page.
                delegate: Item {
                    id: dotSlot
                    required property int index
                    anchors.verticalCenter: parent.verticalCenter
                    width: dot.width + 8
                    height: 18
                    Rectangle {
                        id: dot
                        objectName: "pageDot:" + dotSlot.index
                        anchors.centerIn: parent
                        width: st.page === dotSlot.index ? 16 : 6
                        height: 6
                        radius: 3
                        color: st.page === dotSlot.index ? Ko.primary : Ko.border
                        Behavior on width  {
                            enabled: card.paged
                            NumberAnimation {
                                duration: 200
                            }
                        }
                    }
                    CasoruTap {
                        objectName: "pageDotTap:" + dotSlot.index
                        onTapped: {
                            card.paged = true;
                            st.page = dotSlot.index;
                        }
                    }
                }
            }
            Text {
                objectName: "chartsHint"
                leftPadding: 6
                text: "click a dot to switch \u00B7 click the chart to open"
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 11
                color: Ko.textMuted
            }
        }
    }
}
