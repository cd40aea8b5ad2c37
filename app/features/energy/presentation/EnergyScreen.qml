import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Energy": the last 24 hours of the user's plugs on three cards, or the
// empty state until they report.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "EnergyScreen"

    EnergyScreenState {
        id: st
    }
    Component.onCompleted: st.start()

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Energy"
        currentRoute: "/dashboard/energy"
        showBack: true
        body: Item {
            property Flickable flickable: figures
            CasoruSpinner {
                objectName: "energySpinner"
                anchors.centerIn: parent
                visible: st.loading
                size: 36
            }
            Flickable {
                id: figures
                objectName: "energyFigures"
                anchors.fill: parent
                visible: !st.loading && st.hasData
                contentHeight: cards.height + 48
                boundsBehavior: Flickable.DragOverBounds
                clip: true
                Column {
                    id: cards
                    y: 16
                    width: Math.min(figures.width - 32, 760)
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 16
                    CasoruCard {
                        objectName: "donutCard"
                        width: parent.width
                        title: "Whole-home energy"
                        subtitle: "Energy use by device (last 24h)"
                        EnergyDonutGauge {
                            width: parent.width
                            segments: st.segments
                        }
                    }
                    CasoruCard {
                        objectName: "barsCard"
                        width: parent.width
                        title: "Usage by socket"
                        subtitle: "Active vs standby / phantom energy (last 24h)"
                        EnergySocketBars {
                            width: parent.width
                            bars: st.bars
                        }
                    }
                    CasoruCard {
                        objectName: "liveCard"
                        width: parent.width
                        title: "Live power by plug"
                        subtitle: "Latest draw per plug"
                        EnergyLivePowerList {
                            width: parent.width
                            items: st.live
                        }
                    }
                    CasoruButton {
                        objectName: "detailedLogsButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        label: "Detailed energy logs"
                        variant: "ghost"
                        action: function () {
                            st.openReports();
                        }
                    }
                }
            }
            CasoruEmptyState {
                objectName: "energyEmpty"
                anchors.fill: parent
                visible: !st.loading && !st.hasData
                title: "No energy data yet"
                subtitle: "Once your plugs report usage, your live power, per-socket breakdown and whole-home energy will appear here."
                icon: "assets/icons/ui/bolt.svg"
                actionButton: CasoruButton {
                    objectName: "viewDeviceLogsButton"
                    label: "View device logs"
                    variant: "primary"
                    action: function () {
                        st.openReports();
                    }
                }
            }
        }
    }
    Connections {
        target: frame.frameState
        function onRefreshFinished() {
            st.refresh();
        }
    }
}
