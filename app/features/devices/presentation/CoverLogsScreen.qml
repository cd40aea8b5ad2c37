import QtQuick
import Casoru.Widgets
import Casoru.Features

// "<Kind> Logs" of covers: states, positions and movements over a range.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property alias body: logsBody
    objectName: "CoverLogsScreen"

    CoverLogsScreenState { id: st }
    Component.onCompleted: st.open(root.route ? root.route.arguments : undefined)

    DashboardScaffold {
        anchors.fill: parent
        title: st.title
        currentRoute: "/dashboard/cover-logs"
        body: DeviceLogsBody {
            id: logsBody
            logState: st
        }
    }
}
