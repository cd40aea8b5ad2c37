import QtQuick
import QtQuick.Controls
import Casoru

// Stands for a screen whose own page is not built yet: it names the screen
// and the route it was opened by, and offers a way back.
Rectangle {
    id: root
    property var route
    // Set for screens shown without a route (tab roots).
    property string screenName: route ? route.screen : ""
    readonly property string routeName: route ? route.name : ""

    objectName: "placeholder:" + screenName
    color: "#0f1419"

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 12

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.screenName
            textFormat: Text.PlainText
            color: "#e6e8eb"
            font.pixelSize: 24
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("This screen is not available yet.")
            textFormat: Text.PlainText
            color: "#9aa4ae"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            visible: root.routeName.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: root.routeName
            textFormat: Text.PlainText
            color: "#6b7682"
            font.pixelSize: 12
            wrapMode: Text.WrapAnywhere
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !!root.route && Navigator.depth > 1
            text: qsTr("Back")
            onClicked: Navigator.pop()
        }
    }
}
