import QtQuick
import Casoru.Widgets
import Casoru.Features

// "<Kind> Logs" of detectors: readings and alarm states over a range.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property alias body: logsBody
    objectName: "DetectorLogsScreen"

    DetectorLogsScreenState { id: st }
    Component.onCompleted: st.open(root.route ? root.route.arguments : undefined)

    DashboardScaffold {
        anchors.fill: parent
        title: st.title
        currentRoute: "/dashboard/detector-logs"
        body: DeviceLogsBody {
            id: logsBody
            logState: st
        }
    }
}
