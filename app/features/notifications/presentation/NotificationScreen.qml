import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
// The notifications page: an app bar and, in the centre, an empty state.
Rectangle {
    id: root
    property var route
    objectName: "NotificationScreen"
    color: Ko.bg

    CasoruAppBar {
        anchors.top: parent.top
        width: parent.width
        title: qsTr("Notifications")
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        padding: 28
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 76; height: 76; radius: 38
            color: Ko.surfaceAlt
            CasoruIcon {
                anchors.centerIn: parent
                size: 36
                color: Ko.textMuted
                source: "assets/icons/ui/notifications_off.svg"
            }
        }
        Item { width: 1; height: 16 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("No notifications yet")
            textFormat: Text.PlainText
            color: Ko.text
            font.family: Ko.headingFont
            font.pixelSize: 17
            font.weight: Font.Bold
        }
        Item { width: 1; height: 6 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Notifications will appear here once available.")
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
