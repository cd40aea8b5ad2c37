import QtQuick
import Casoru.Ui
import Casoru.Widgets
// The home of product updates; there are none to show yet.
Item {
    id: root
    property var route
    objectName: "WhatsNewScreen"

    DashboardScaffold {
        anchors.fill: parent
        title: "What's New"
        currentRoute: "/dashboard/whats-new"
        body: Item {
            CasoruEmptyState {
                objectName: "whatsNewEmpty"
                anchors.fill: parent
                icon: "assets/icons/ui/sparkle_outline.svg"
                title: "Nothing new right now"
                subtitle: "Product updates and release notes will show up here."
            }
        }
    }
}
