import Casoru.Features

CompanyEmptyPage {
    id: root
    property var route
    objectName: "VekAgentScreen"
    title: "My Agent"
    currentRoute: "/dashboard/vek-agent"
    icon: "assets/icons/ui/robot.svg"
}
