import QtQuick
import Casoru

// The notifications page: an app bar and, in the centre, an empty state.
Rectangle {
    id: root
    property var route
    objectName: "NotificationScreen"
    color: "#0f1419"

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        color: "transparent"
        Text {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: qsTr("Notifications")
            textFormat: Text.PlainText
            color: "#e6e8eb"
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        spacing: 0
        padding: 28
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 76; height: 76; radius: 38
            color: "#1c232b"
            Text {
                anchors.centerIn: parent
                text: "\u{1F514}"
                font.pixelSize: 36
                color: "#9aa4ae"
            }
        }
        Item { width: 1; height: 16 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("No notifications yet")
            textFormat: Text.PlainText
            color: "#e6e8eb"
            font.pixelSize: 17
            font.weight: Font.Bold
        }
        Item { width: 1; height: 6 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Notifications will appear here once available.")
            textFormat: Text.PlainText
            color: "#9aa4ae"
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
