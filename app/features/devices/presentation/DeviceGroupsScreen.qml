import QtQuick
import Casoru.Widgets

// The device-groups page: the groups block on its own, scrolling, and
// reloaded by pulling it down.
Item {
    id: root
    property var route
    readonly property alias manager: manager
    objectName: "DeviceGroupsScreen"

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Device Groups"
        currentRoute: "/dashboard/device-groups"
        body: Item {
            property Flickable flickable: manager.flickable
            DeviceGroupsManager {
                id: manager
                y: 12
                width: Math.min(parent.width - 32, 760)
                height: parent.height - 12
                anchors.horizontalCenter: parent.horizontalCenter
                pageMode: true
            }
        }
    }
    Connections {
        target: frame.frameState
        function onRefreshFinished() { manager.managerState.load() }
    }
}
