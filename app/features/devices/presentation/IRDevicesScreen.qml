pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "IR Devices": the user's infrared devices as tiles that open their keys or
// their schedule.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "IRDevicesScreen"

    IRDevicesScreenState {
        id: st
    }
    Component.onCompleted: st.load()

    DashboardScaffold {
        anchors.fill: parent
        title: "IR Devices"
        currentRoute: "/dashboard/ir"
        body: Item {
            id: area
            CasoruSpinner {
                objectName: "irListSpinner"
                anchors.centerIn: parent
                visible: st.loading
            }
            Text {
                objectName: "irListError"
                anchors.centerIn: parent
                width: parent.width - 40
                visible: !st.loading && st.error !== ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: st.error
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 15
                color: Ko.danger
            }
            Flickable {
                id: flick
                objectName: "irList"
                anchors.fill: parent
                visible: !st.loading && st.error === ""
                // Always scrollable, so pulling down reloads the empty state too.
                contentHeight: Math.max(height + 1, st.devices.length === 0 ? empty.height + 40 : grid.height + 40)
                boundsBehavior: Flickable.DragOverBounds
                onDragEnded: if (contentY < -70)
                    st.load()

                CasoruEmptyState {
                    id: empty
                    objectName: "irEmpty"
                    visible: st.devices.length === 0
                    width: flick.width
                    height: Math.max(260, root.height * 0.65)
                    title: "No IR devices yet"
                    subtitle: "Add an IR hub to control your TV, AC and other infrared devices \u2014 all from one place, privately on your network."
                    icon: "assets/icons/remote.svg"
                    actionButton: CasoruButton {
                        objectName: "irAddDevice"
                        label: "Add a device"
                        variant: "primary"
                        action: function () {
                            st.addDevice();
                        }
                    }
                }

                Grid {
                    id: grid
                    objectName: "irGrid"
                    visible: st.devices.length > 0
                    x: 20
                    y: 20
                    columns: st.columnsFor(Ko.s.gridColumnAdjust)
                    spacing: 14
                    // A wide window does not stretch a tile past a comfortable size.
                    readonly property real tileWidth: Math.min(360, (flick.width - 40 - (columns - 1) * spacing) / columns)
                    Repeater {
                        model: st.devices
                        delegate: KoSurface {
                            id: tile
                            required property var modelData
                            required property int index
                            objectName: "irTile:" + index
                            width: grid.tileWidth
                            height: width / 1.5
                            padding: 16
                            action: function () {
                                st.openSettings(tile.modelData.id);
                            }
                            Column {
                                width: parent.width
                                spacing: 6
                                Row {
                                    spacing: 10
                                    CasoruIcon {
                                        source: "assets/icons/remote.svg"
                                        size: 26
                                        color: Ko.primary
                                    }
                                    Text {
                                        objectName: "irTileLabel"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: tile.modelData.label
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 16
                                        font.weight: Font.Bold
                                        color: Ko.text
                                    }
                                }
                                Text {
                                    objectName: "irTileSubtitle"
                                    width: parent.width
                                    text: tile.modelData.subtitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 12
                                    color: Ko.textMuted
                                }
                            }
                            Row {
                                anchors.bottom: parent.bottom
                                anchors.right: parent.right
                                spacing: 8
                                CasoruButton {
                                    objectName: "irSchedule"
                                    label: "Schedule"
                                    variant: "ghost"
                                    size: "sm"
                                    action: function () {
                                        st.openSchedule(tile.modelData.id);
                                    }
                                }
                                CasoruButton {
                                    objectName: "irOpen"
                                    label: "Open"
                                    variant: "primary"
                                    size: "sm"
                                    action: function () {
                                        st.openSettings(tile.modelData.id);
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
