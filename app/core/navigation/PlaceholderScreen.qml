import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
// Stands for a screen whose own page is not built yet: it names the screen
// and the route it was opened by, and offers a way back.
Rectangle {
    id: root
    property var route
    // Set for screens shown without a route (tab roots).
    property string screenName: route ? route.screen : ""
    readonly property string routeName: route ? route.name : ""

    objectName: "placeholder:" + screenName
    color: Ko.bg

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: root.screenName
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: !!root.route && Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 10

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.screenName
            textFormat: Text.PlainText
            color: Ko.text
            font.family: Ko.headingFont
            font.pixelSize: 24
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("This screen is not available yet.")
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            visible: root.routeName.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: root.routeName
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 12
            wrapMode: Text.WrapAnywhere
        }
    }
}
