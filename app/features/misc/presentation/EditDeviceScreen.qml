import QtQuick
import Casoru.Ui
import Casoru.Widgets

// The device editor's page; its form comes later.
Item {
    id: root
    property var route
    objectName: "EditDeviceScreen"

    DashboardScaffold {
        anchors.fill: parent
        title: "Edit Device"
        currentRoute: "/dashboard/edit-device"
        body: Item {
            Text {
                objectName: "editDeviceText"
                anchors.centerIn: parent
                text: "Edit device page to be implemented."
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 15
            }
        }
    }
}
