import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The company workspace: its tabs, of which the voice tab calls a CaSORU
// user from the keypad; the others have no content in this version.
Item {
    id: root
    property var route
    property string tab: "overview"
    objectName: "CompanyScreen"

    DashboardScaffold {
        anchors.fill: parent
        title: "Company"
        currentRoute: "/dashboard/company"
        body: Item {
            CasoruSegmented {
                id: tabs
                objectName: "companyTabs"
                x: 24
                y: 16
                width: Math.min(implicitWidth, parent.width - 48)
                scrollable: true
                selected: root.tab
                options: [{ value: "overview", label: "Overview" }, { value: "team", label: "Team" },
                    { value: "servers", label: "Servers" }, { value: "voip", label: "VoIP" }]
                changeAction: function (value) { root.tab = value }
            }
            CasoruEmptyState {
                objectName: "companyTabEmpty"
                visible: root.tab !== "voip"
                anchors.top: tabs.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                title: "Not available in this version yet."
                icon: "assets/icons/ui/business_center.svg"
            }
            Flickable {
                objectName: "companyVoip"
                visible: root.tab === "voip"
                anchors.top: tabs.bottom
                anchors.topMargin: 16
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                contentWidth: width
                contentHeight: dialNow.implicitHeight + 32
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                DialNowSection {
                    id: dialNow
                    x: 24
                    width: Math.min(parent.width - 48, 480)
                }
            }
        }
    }
}
