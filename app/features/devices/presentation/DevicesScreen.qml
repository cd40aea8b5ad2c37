pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The devices tab: every smart plug of the account with its sockets, live
// over the device hub and MQTT, each socket switched from its row; a click
// on a plug's row opens its settings.
Item {
    id: root
    property var route
    property string screenName: "DevicesScreen"
    property string tabRoute: "/dashboard/devices"
    readonly property alias screenState: st
    objectName: "DevicesScreen"

    DevicesScreenState {
        id: st
        autoLoad: true
    }

    component AddButton: Item {
        id: fab
        objectName: "addDevice"
        width: fabRow.implicitWidth + 36
        height: 52
        Rectangle {
            anchors.fill: parent
            radius: Ko.s.pill || Ko.s.roundIcons ? 26 : Ko.s.cardRadius
            color: fabTap.pressed ? Ko.primaryStrong : Ko.primary
        }
        Row {
            id: fabRow
            anchors.centerIn: parent
            spacing: 8
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 22
                source: "assets/icons/ui/add.svg"
                color: Ko.onPrimary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Add Device"
                textFormat: Text.PlainText
                color: Ko.onPrimary
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
        CasoruTap { id: fabTap; onTapped: st.addDevice() }
    }

    component PlugGroup: KoSurface {
        id: group
        required property string deviceId
        required property string title
        required property string deviceName
        required property string summary
        required property bool alive
        required property bool folded
        required property bool hasSockets
        required property var sockets
        readonly property color tint: alive ? Ko.accent : Ko.danger
        objectName: "plug:" + deviceId
        width: parent ? parent.width : 400
        padding: 12
        fill: Ko.alpha(tint, 0.05)
        borderColor: Ko.alpha(tint, 0.35)
        Column {
            width: group.width - 2 * group.padding
            spacing: 6
            Item {
                objectName: "plugHeader"
                width: parent.width
                height: 48
                Rectangle {
                    id: tile
                    width: 44
                    height: 44
                    anchors.verticalCenter: parent.verticalCenter
                    radius: Ko.s.roundIcons ? 22 : Ko.s.controlRadius
                    color: Ko.alpha(group.tint, 0.14)
                    CasoruIcon {
                        anchors.centerIn: parent
                        size: 24
                        source: "assets/icons/power-strip.svg"
                        color: group.tint
                    }
                }
                Column {
                    anchors.left: tile.right
                    anchors.leftMargin: 12
                    anchors.right: pill.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "plugTitle"
                        width: parent.width
                        text: group.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 16
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "plugSummary"
                        width: parent.width
                        text: group.summary
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                    }
                }
                Rectangle {
                    id: pill
                    objectName: "plugStatus"
                    readonly property color tone: group.alive ? Ko.success : Ko.danger
                    anchors.right: chevron.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: pillRow.implicitWidth + 18
                    height: 24
                    radius: 12
                    color: Ko.alpha(tone, 0.14)
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 6
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 7
                            height: 7
                            radius: 3.5
                            color: pill.tone
                        }
                        Text {
                            objectName: "plugStatusText"
                            text: group.alive ? "Online" : "Offline"
                            textFormat: Text.PlainText
                            color: pill.tone
                            font.family: Ko.bodyFont
                            font.pixelSize: 12
                            font.weight: Font.Bold
                        }
                    }
                }
                // A click on the row opens the plug's settings; the chevron
                // beside it folds its sockets away or back.
                Item {
                    objectName: "plugOpen"
                    anchors.left: parent.left
                    anchors.right: chevron.left
                    height: parent.height
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    CasoruTap { onTapped: st.openDevice(group.deviceId) }
                }
                Item {
                    id: chevron
                    objectName: "plugChevron"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    Accessible.role: Accessible.Button
                    Accessible.name: group.folded ? "Show sockets" : "Hide sockets"
                    Text {
                        anchors.centerIn: parent
                        text: group.folded ? "expand_more" : "expand_less"
                        textFormat: Text.PlainText
                        font.family: "Material Icons"
                        font.pixelSize: 24
                        color: Ko.textMuted
                    }
                    HoverHandler { id: chevronHover }
                    CasoruTap { onTapped: st.toggleFolded(group.deviceId) }
                    ToolTip {
                        text: chevron.Accessible.name
                        visible: chevronHover.hovered
                        delay: 500
                    }
                }
            }
            Rectangle {
                visible: !group.folded
                width: parent.width
                height: 1
                color: Ko.border
            }
            Repeater {
                model: group.folded ? [] : group.sockets
                delegate: DeviceSocketRow {
                    required property var modelData
                    width: parent ? parent.width : 300
                    deviceId: group.deviceId
                    deviceName: group.deviceName
                    socketId: modelData.socketId
                    socketName: modelData.name
                    socketIcon: modelData.icon
                    on: modelData.on
                    alive: group.alive
                    busy: modelData.busy
                    toggleAction: function () { st.toggle(group.deviceId, modelData.socketId) }
                }
            }
            Text {
                objectName: "noSockets"
                visible: !group.folded && !group.hasSockets
                width: parent.width
                topPadding: 6
                bottomPadding: 6
                text: "This device has no sockets."
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Devices"
        currentRoute: "/dashboard/devices"
        floatingActionButton: AddButton { }
        body: Item {
            property Flickable flickable: scroller
            KoConnectionBanner {
                id: banner
                width: parent.width
                reconnecting: !st.live
                reconnectingMessage: st.reconnectingText
            }
            Column {
                objectName: "devicesSkeletons"
                visible: st.showSkeletons
                x: (parent.width - width) / 2
                y: banner.height + 12
                width: Math.min(parent.width - 32, 760)
                spacing: 12
                Repeater {
                    model: 4
                    delegate: CasoruSkeleton {
                        width: parent.width
                        height: 84
                        radius: 8
                    }
                }
            }
            Flickable {
                id: scroller
                objectName: "devicesList"
                anchors.top: banner.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: !st.showSkeletons
                clip: true
                contentWidth: width
                contentHeight: content.implicitHeight + 108
                boundsBehavior: Flickable.DragOverBounds
                Column {
                    id: content
                    width: Math.min(scroller.width - 32, 760)
                    x: (scroller.width - width) / 2
                    y: 12
                    spacing: 12
                    Repeater {
                        model: st.plugs
                        delegate: PlugGroup { }
                    }
                    CasoruEmptyState {
                        objectName: "noDevices"
                        visible: st.empty
                        width: parent.width
                        title: "No controllable devices yet"
                        subtitle: "Plugs and smart sockets you can switch appear here. Sensors and hubs show on your dashboard."
                        icon: "assets/icons/power-strip.svg"
                        actionButton: CasoruButton {
                            objectName: "emptyAddDevice"
                            label: "Add Device"
                            icon: "assets/icons/ui/add.svg"
                            variant: "primary"
                            size: "md"
                            action: function () { st.addDevice() }
                        }
                    }
                }
            }
        }
    }

    // Pulling the list loads it again.
    Connections {
        target: frame.frameState
        function onRefreshFinished() { st.load() }
    }
}
